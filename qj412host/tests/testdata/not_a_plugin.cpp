// A loadable library without the module's exports.

extern "C" int notAPlugin() { return 1; }

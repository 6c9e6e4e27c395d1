// qj412-host: runs the module outside the workstation. It loads the module
// through its exports, plays a scenario on a simulated workstation and
// controller, and prints what happened.

#include <qj412_version.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "qj412host/bench/bench.h"
#include "qj412host/console/console.h"
#include "qj412host/hosting/exit_codes.h"
#include "qj412host/midi/hardware_session.h"
#include "qj412host/panel/panel.h"
#include "qj412host/play/play_command.h"
#include "qj412host/validate/validate.h"

namespace {

using Corvalune::Host::kBadInput;
// The largest count or time an option takes.
constexpr int kMost = std::numeric_limits<int>::max();

// The module beside the program, under the file name of this build.
std::string defaultModule(const std::string& program) {
  // Both separators count, and the last one of either kind wins: "build/bin/qj412-host" gives the
  // folder "build/bin/". A program name without a separator, or an empty one, gives "./", so the
  // result always has a folder part in front of the file name.
  const std::size_t slash = program.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "./" : program.substr(0, slash + 1);
  return folder + QJ412_MODULE_FILE;
}

// The options are bound by reference and written only when main parses the command line, so
// options and modulePath must outlive that parse. capture_default_str takes the default's text at
// the moment of the call, so both must already hold their defaults here.
CLI::App* addValidateCommand(CLI::App& app, Corvalune::Host::ValidateOptions& options,
                             std::string& modulePath) {
  CLI::App* command = app.add_subcommand(
      "validate", "Tries the module at rising strictness, each check in a process of its own.");
  command->add_option("--module", modulePath, "The module to load")->capture_default_str();
  command->add_option("--level", options.level, "Strictness, 1 to 10 (the levels add up)")
      ->capture_default_str()
      ->check(CLI::Range(1, 10));
  command
      ->add_option("--seed", options.seed,
                   "Seed of the random sessions; where a sampled fault sweep starts")
      ->capture_default_str();
  command->add_option("--junit", options.junitFile, "Also write the results as JUnit XML");
  command->add_option("--only", options.only, "Run only this check (or checks NAME.*)");
  command->add_flag("--list", options.list, "List the checks of the level, run none");
  command->add_option("--jobs", options.jobs, "Checks run at the same time")
      ->capture_default_str()
      ->check(CLI::Range(1, kMost));
  command
      ->add_option("--watchdog", options.watchdogSeconds,
                   "Seconds without progress after which a check hangs")
      ->capture_default_str()
      ->check(CLI::Range(1, kMost));
  command
      ->add_option("--stride", options.stride,
                   "The fault sweep fails every N-th host call position")
      ->capture_default_str()
      ->check(CLI::Range(1, kMost));
  // The upper bound, 1,099,511,627,776, does not fit a 32-bit int, so both bounds are written as
  // 64-bit values. Without capture_default_str the help shows no default for this option.
  command
      ->add_option("--position", options.position,
                   "A sweep runs its run K alone (with the seed and stride that chose it)")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40));
  command->add_option("--cycles", options.cycles, "Level 10: object cycles in one process")
      ->capture_default_str()
      ->check(CLI::Range(1, kMost));
  command->add_option("--loads", options.loads, "Level 10: load and unload cycles")
      ->capture_default_str()
      ->check(CLI::Range(1, kMost));
  // Zero is allowed here, unlike the other counts, because at least one session runs whatever the
  // time.
  command
      ->add_option("--seconds", options.seconds,
                   "Level 10: seconds of random sessions (at least one session)")
      ->capture_default_str()
      ->check(CLI::Range(0, kMost));
  // The child process of one check.
  command->add_option("--child", options.child)->group("");
  // The empty group keeps an option out of the help while the parser still accepts it.
  command->add_option("--report", options.report)->group("");
  command->add_option("--resume", options.resumeAfter)->group("");
  return command;
}

// --midi [alsa|jack], --midi-in, --midi-out: the session on the system's
// MIDI ports.
struct MidiChoice {
  // Set by addMidiOptions and owned by the CLI::App it was added to; null until then, so
  // midiChosen may run only afterwards.
  CLI::Option* midi = nullptr;
  std::string api;
  Corvalune::Host::MidiOptions options;
};

// The parser keeps references into choice, so it must stay in place until the parse is over. Each
// command needs a MidiChoice of its own, since the option pointer belongs to one command.
void addMidiOptions(CLI::App& command, MidiChoice& choice) {
  // With expected(0, 1) the option may stand alone. The empty string is in the list so that a bare
  // --midi passes the check too.
  choice.midi = command
                    .add_option("--midi", choice.api,
                                "Play on the system's MIDI ports: alsa or jack (Linux; none: "
                                "the system's own)")
                    ->expected(0, 1)
                    ->check(CLI::IsMember({"", "system", "alsa", "jack"}));
  command.add_option("--midi-in", choice.options.input,
                     "The controller's input port, by name or number (with --midi)");
  command.add_option("--midi-out", choice.options.output,
                     "The controller's output port, by name or number (with --midi)");
}

// Whether the MIDI options make sense together; the MidiOptions filled.
bool midiChosen(MidiChoice& choice, std::string& error) {
  // The count is what tells a bare --midi from none at all, since the api text is empty in both
  // cases.
  choice.options.enabled = choice.midi->count() > 0;
  // A port without --midi is refused rather than ignored: "play --midi-in 1" ends with this error
  // instead of quietly playing the demo.
  if (!choice.options.enabled &&
      (!choice.options.input.empty() || !choice.options.output.empty())) {
    error = "--midi-in and --midi-out go with --midi";
    return false;
  }
  // The option's check has already limited the text to the listed names or nothing, so no error is
  // reported from here.
  Corvalune::Host::parseMidiApi(choice.api, choice.options.api);
  return true;
}

// play's options: the scenarios, or the controller live with --midi.
struct PlayChoice {
  bool trace = false;
  std::vector<std::string> files;
  MidiChoice midi;
  std::string recordFile;
};

void addPlayCommand(CLI::App& app, PlayChoice& play, std::string& modulePath) {
  CLI::App* command = app.add_subcommand(
      "play", "Plays the scenarios (or the built-in demo) and prints the transcript.");
  command->add_option("--module", modulePath, "The module to load")->capture_default_str();
  command->add_flag("--trace", play.trace, "Also print every call the module makes to the host");
  // A name without dashes makes this positional: the words left over on the command line are
  // collected as scenario files.
  command->add_option("scenarios", play.files, "Scenario files (.scn); none plays the demo");
  addMidiOptions(*command, play.midi);
  command->add_option("--record", play.recordFile,
                      "With --midi: write what the controller sent as a scenario");
}

// Checks the combinations that the parser does not, then takes one of two routes: the live session
// or the scenarios. midiChosen must come first, because it sets the enabled flag that decides the
// route.
int runPlayCommand(const std::string& modulePath, PlayChoice& play) {
  std::string error;
  if (!midiChosen(play.midi, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  if (play.midi.options.enabled) {
    if (!play.files.empty() || play.trace) {
      std::fprintf(stderr,
                   "qj412-host: --midi plays the controller live: no scenario files, no "
                   "--trace\n");
      return kBadInput;
    }
    return Corvalune::Host::runHardwarePlay({modulePath, play.midi.options, play.recordFile});
  }
  // Only reached without --midi, where there is no controller whose input could be recorded.
  if (!play.recordFile.empty()) {
    std::fprintf(stderr, "qj412-host: --record goes with --midi\n");
    return kBadInput;
  }
  return Corvalune::Host::runPlay({modulePath, play.trace, play.files});
}

}  // namespace

// Every variable bound to an option lives in this function, so it is still there when the parse
// writes it and when the chosen command reads it.
int main(int argc, char** argv) {
  Corvalune::Host::prepareConsole();
  CLI::App app{"Runs the QJ412 extension module outside the workstation."};
  // Exactly one subcommand per run, which is why the commands can share modulePath without
  // overwriting each other's value.
  app.require_subcommand(1);
  app.set_version_flag("--version", "qj412-host " QJ412_VERSION_TEXT);
  // Paths begin with "/" under Wine too: they are no Windows-style options.
  app.allow_windows_style_options(false);
  // Must come before any command is added, since each one captures this path as the default shown
  // in its help. An empty argument list falls back to the current folder.
  std::string modulePath = defaultModule(argc > 0 ? argv[0] : "");
  PlayChoice play;
  addPlayCommand(app, play, modulePath);
  std::string portsApi;
  CLI::App* portsCommand =
      app.add_subcommand("ports", "Lists the system's MIDI ports that --midi can use.");
  portsCommand->add_option("--midi", portsApi, "alsa or jack (Linux; none: the system's own)")
      ->check(CLI::IsMember({"", "system", "alsa", "jack"}));
  int port = Corvalune::Host::kDefaultPanelPort;
  CLI::App* panelCommand = app.add_subcommand(
      "panel", "Runs the session in real time, operated from a page in the browser.");
  panelCommand->add_option("--module", modulePath, "The module to load")->capture_default_str();
  panelCommand->add_option("--port", port, "The port on 127.0.0.1 (0: a free one)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  bool quietPanel = false;
  panelCommand->add_flag("--quiet", quietPanel,
                         "Print nothing once listening (the page shows the transcript)");
  // Separate from play.midi, so that midiChosen counts the --midi given to panel and not the one
  // of play.
  MidiChoice panelMidi;
  addMidiOptions(*panelCommand, panelMidi);
  Corvalune::Host::BenchOptions bench;
  CLI::App* benchCommand = app.add_subcommand(
      "bench", "Measures the module through its exports next to a bare hand-off baseline.");
  benchCommand->add_option("--module", modulePath, "The module to load")->capture_default_str();
  benchCommand->add_flag("--json", bench.json, "Print the figures as JSON");
  benchCommand->add_flag("--short", bench.quick,
                         "A few seconds; fails only on a figure far past its target");
  Corvalune::Host::ValidateOptions validation;
  CLI::App* validateCommand = addValidateCommand(app, validation, modulePath);
  // CLI11 also ends the parse with an exception for --help and --version, so not every ParseError
  // is a mistake.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help, the version or the error and returns 0 for the first two. Any other
    // CLI11 code becomes kBadInput, so callers see only the program's own codes.
    const int code = app.exit(e);
    return code == 0 ? 0 : kBadInput;
  }
  std::string midiError;
  if (panelCommand->parsed()) {
    if (!midiChosen(panelMidi, midiError)) {
      std::fprintf(stderr, "qj412-host: %s\n", midiError.c_str());
      return kBadInput;
    }
    return Corvalune::Host::runPanel(modulePath, port, quietPanel, panelMidi.options);
  }
  if (benchCommand->parsed()) {
    // Copied only now, since modulePath gets its final value from the parse.
    bench.modulePath = modulePath;
    return Corvalune::Host::runBench(bench);
  }
  if (validateCommand->parsed()) {
    validation.modulePath = modulePath;
    // Must be tested before runValidate: a process started with --child has to run its one check,
    // not the whole validation again.
    if (!validation.child.empty()) return Corvalune::Host::runValidateChild(validation);
    return Corvalune::Host::runValidate(validation, argc > 0 ? argv[0] : "");
  }
  if (portsCommand->parsed()) {
    Corvalune::Host::MidiApi api = Corvalune::Host::MidiApi::system;
    Corvalune::Host::parseMidiApi(portsApi, api);
    return Corvalune::Host::runPorts(api);
  }
  // One subcommand is required and the other four have returned above, so this can only be play. A
  // new subcommand needs its own branch before this line, or it would run play.
  return runPlayCommand(modulePath, play);
}

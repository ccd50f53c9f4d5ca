// efisim: runs a driver image in the simulated firmware and prints, one line
// each, the calls it made, then the configuration tokens that were set.
#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/pe/pe_loader.h"
#include "host/sim/firmware.h"
#include "host/sim/names.h"
#include "host/sim/platform.h"
#include "tools/efisim/options.h"

namespace {

// A crash inside the image: distinct from 1 ("cannot load") and 3 (a service misused).
constexpr int kImageCrashedExitStatus = 4;
// The image still ran when its time was up.
constexpr int kTimeLimitExitStatus = 5;

// Globals, because a signal handler receives no argument of ours. While the size is 0, OnCrash
// counts no address as inside the image.
const uint8_t *gImageBase = nullptr;
size_t gImageSize = 0;

// A fault with the instruction pointer in the image is the image's own: it is
// reported with the last calls and ends the run with kImageCrashedExitStatus.
// Anywhere else the process state is not to be trusted, so only a fixed
// message is written.
void OnCrash(int Signal, siginfo_t *Info, void *Context) {
  uintptr_t Ip = static_cast<uintptr_t>(static_cast<ucontext_t *>(Context)->uc_mcontext.gregs[REG_RIP]);
  uintptr_t Base = reinterpret_cast<uintptr_t>(gImageBase);
  // One unsigned comparison covers both ends: an Ip below Base wraps to a huge number. With Base
  // 0x10000 and size 0x3000, Ip 0x12000 gives 0x2000 and is inside, while 0xF000 wraps and is
  // outside.
  if (Ip - Base >= gImageSize) {
    const char kMessage[] =
        "efisim: crashed outside the image: the image jumped out of itself, or the simulator failed\n";
    // write and _exit may be called from a signal handler; stdio might be in the middle of an
    // operation, so its buffers are neither used nor flushed here.
    ssize_t Ignored = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)Ignored;
    _exit(kImageCrashedExitStatus);
  }
  char Text[160];
  // Two addresses are reported: the instruction's offset in the image, which does not depend on
  // where it was loaded, and the address the signal gives for the fault.
  std::snprintf(Text, sizeof(Text), "the image crashed: %s at image+0x%zX (address %p)", sigabbrev_np(Signal),
                static_cast<size_t>(Ip - Base), Info->si_addr);
  sim::FailRun(Text, kImageCrashedExitStatus);
}

constexpr itimerval kNoTimer{};

class TracePrinter;
TracePrinter *gPrinter = nullptr;
double gTimeLimit = 0;
void PrintPendingTrace();

// The time limit ran out. With the image's own code running, the simulator
// holds no lock and is between calls, so the trace so far is printed and the
// place named. Inside the simulator or the C library the run stops at the
// image's next service call instead, or in its own code when the clock,
// set again for a millisecond at a time, finds it there; only after a second
// of neither is a fixed message written, the one thing safe there.
void OnTimeLimit(int, siginfo_t *, void *Context) {
  constexpr int kRetries = 1000;
  static int Retries = 0;
  uintptr_t Ip = static_cast<uintptr_t>(static_cast<ucontext_t *>(Context)->uc_mcontext.gregs[REG_RIP]);
  uintptr_t Base = reinterpret_cast<uintptr_t>(gImageBase);
  if (Ip - Base >= gImageSize && ++Retries <= kRetries) {
    sim::RequestStop();
    itimerval Soon{};
    Soon.it_value.tv_usec = 1000;
    setitimer(ITIMER_REAL, &Soon, nullptr);
    return;
  }
  if (Ip - Base >= gImageSize) {
    const char kMessage[] =
        "efisim: the time limit ran out while the simulator ran a service for the image\n";
    ssize_t Ignored = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)Ignored;
    _exit(kTimeLimitExitStatus);
  }
  char Text[160];
  std::snprintf(Text, sizeof(Text), "the image ran past the time limit of %g seconds: stopped at image+0x%zX",
                gTimeLimit, static_cast<size_t>(Ip - Base));
  sim::FailRun(Text, kTimeLimitExitStatus);
}

// Starts the clock on the run; it counts wall time, so an image that waits
// is stopped as well as one that spins.
void LimitTime(double Seconds) {
  if (Seconds <= 0) {
    return;
  }
  gTimeLimit = Seconds;
  char Text[96];
  std::snprintf(Text, sizeof(Text), "the image ran past the time limit of %g seconds: stopped", Seconds);
  sim::PrepareStop(Text, kTimeLimitExitStatus);
  struct sigaction Action {};
  Action.sa_sigaction = OnTimeLimit;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigaction(SIGALRM, &Action, nullptr);
  itimerval Timer{};
  auto Whole = static_cast<time_t>(Seconds);
  Timer.it_value.tv_sec = Whole;
  Timer.it_value.tv_usec = static_cast<suseconds_t>((Seconds - static_cast<double>(Whole)) * 1e6);
  if (Timer.it_value.tv_sec == 0 && Timer.it_value.tv_usec == 0) {
    Timer.it_value.tv_usec = 1;
  }
  setitimer(ITIMER_REAL, &Timer, nullptr);
}

// Call this before the entry point runs. The image bounds are stored before the handlers are
// installed, since OnCrash reads them.
void CatchImageCrashes(const pe::LoadedImage &Image) {
  gImageBase = Image.Base();
  gImageSize = Image.Size();
  // Its own stack, so that an image that overflows the stack is reported too.
  static std::vector<uint8_t> AlternateStack(size_t{64} * 1024);
  stack_t Stack{};
  // The kernel keeps this address after the function returns, which is why the vector is static.
  Stack.ss_sp = AlternateStack.data();
  Stack.ss_size = AlternateStack.size();
  sigaltstack(&Stack, nullptr);
  struct sigaction Action {};
  Action.sa_sigaction = OnCrash;
  // SA_SIGINFO selects the three-argument handler, and SA_ONSTACK moves it to the stack set above;
  // without that flag a stack overflow would leave the handler no room to run.
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int Signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) {
    sigaction(Signal, &Action, nullptr);
  }
}

// Prints the trace entries added since the last call, nested notifications indented.
class TracePrinter {
 public:
  // Keeps a reference, so the firmware must outlive the printer.
  explicit TracePrinter(const sim::Firmware &Watched) : Fw(Watched) {}

  void PrintNew() {
    const std::vector<sim::TraceEntry> &Trace = Fw.Trace();
    // Printed is an index kept between calls, so each entry is printed once, and growth of the
    // trace vector does not invalidate it.
    for (; Printed < Trace.size(); Printed++) {
      const sim::TraceEntry &Entry = Trace[Printed];
      // The %*s pads an empty string to 2 * Depth columns: depth 2 gives 4 spaces on top of the
      // fixed 2. The width argument has to be an int.
      std::printf("  %*s%s%s\n", static_cast<int>(2 * Entry.Depth), "", Entry.ByPlatform ? "[platform] " : "",
                  Entry.Text().c_str());
    }
  }

 private:
  const sim::Firmware &Fw;
  size_t Printed = 0;
};

void PrintPendingTrace() {
  if (gPrinter != nullptr) {
    gPrinter->PrintNew();
  }
}

void InstallPlatformService(sim::Platform &Platform, TracePrinter &Printer) {
  // The heading goes out first, so that the calls recorded during the installation appear below
  // it.
  std::printf("the platform installs PlatformServiceProtocol\n");
  Platform.InstallPlatformService();
  Printer.PrintNew();
}

void PrintSummary(sim::Firmware &Fw, const sim::Platform &Platform) {
  std::printf("summary\n");
  std::vector<sim::TaggedCall> Calls = Platform.TaggedCalls();
  if (Calls.empty()) {
    std::printf("  the platform service was not called\n");
  }
  for (const sim::TaggedCall &Call : Calls) {
    std::printf("  platform service called with tag %s\n", sim::TagText(Call.Tag).c_str());
  }
  std::vector<sim::TokenSet> Sets = Platform.TokenSets();
  if (Sets.empty()) {
    std::printf("  no configuration token was set\n");
  }
  for (const sim::TokenSet &Set : Sets) {
    std::printf("  token %llu = %u\n", static_cast<unsigned long long>(Set.Token), Set.Value);
  }
  // Open events are reported even when there are none, unlike unfreed pool buffers, which get a
  // line only when some remain.
  std::printf("  events still open: %zu\n", Fw.LiveEventCount());
  sim::Pool &Pool = Fw.GetPool();
  if (Pool.LiveCount() != 0) {
    std::printf("  pool buffers never freed: %zu (%zu bytes)\n", Pool.LiveCount(), Pool.LiveBytes());
  }
  for (const std::string &Problem : Pool.Problems()) {
    std::printf("  pool problem: %s\n", Problem.c_str());
  }
}

int Run(const efisim::Options &O) {
  std::vector<uint8_t> Setup;
  if (O.SetupFile) {
    std::string Error;
    std::optional<std::vector<uint8_t>> Bytes = efisim::ReadSetupFile(*O.SetupFile, Error);
    if (!Bytes) {
      std::fprintf(stderr, "efisim: %s\n", sim::Printable(Error).c_str());
      return 1;
    }
    Setup = *Bytes;
  } else if (O.SetupBytes) {
    Setup = *O.SetupBytes;
  }

  pe::LoadResult Loaded = pe::LoadImageFile(O.ImagePath, O.AllowLooseImage);
  if (!Loaded.Image) {
    // The loader's message begins with the path.
    std::fprintf(stderr, "efisim: cannot load %s\n", sim::Printable(Loaded.Error).c_str());
    return 1;
  }
  CatchImageCrashes(*Loaded.Image);

  sim::Firmware Fw;
  Fw.NameImage(Loaded.Image->Base(), Loaded.Image->Size());
  sim::Platform Platform(Fw);
  TracePrinter Printer(Fw);
  gPrinter = &Printer;
  sim::SetBeforeFail(PrintPendingTrace);
  std::printf("image %s: %zu bytes, entry point image+0x%zX\n", sim::Printable(O.ImagePath).c_str(),
              Loaded.Image->Size(),
              static_cast<size_t>(reinterpret_cast<const uint8_t *>(Loaded.Image->EntryPoint()) -
                                  Loaded.Image->Base()));
  if (Setup.empty()) {
    std::printf("no \"Setup\" variable\n");
  } else {
    std::printf("variable \"Setup\" under %s: %zu bytes", sim::GuidName(O.SetupGuid).c_str(), Setup.size());
    for (size_t Offset : {243, 252}) {
      if (Offset < Setup.size()) {
        std::printf(", byte %zu = %u", Offset, Setup[Offset]);
      }
    }
    std::printf("\n");
    Fw.SetVariable(u"Setup", O.SetupGuid, Setup);
  }
  if (O.Pcd) {
    std::printf("the firmware installs PcdProtocol\n");
    Platform.InstallPcd();
    Printer.PrintNew();
  }
  if (O.Platform == efisim::PlatformTiming::Before) {
    InstallPlatformService(Platform, Printer);
  }

  std::printf("DriverEntry(%s, system table)\n", Fw.Describe(Fw.ImageHandle()).c_str());
  LimitTime(O.TimeLimitSeconds);
  EFI_STATUS Status = Loaded.Image->EntryPoint()(Fw.ImageHandle(), Fw.SystemTable());
  Printer.PrintNew();
  std::printf("DriverEntry returned %s\n", sim::StatusName(Status).c_str());

  if (O.Platform == efisim::PlatformTiming::After || O.Platform == efisim::PlatformTiming::Twice) {
    InstallPlatformService(Platform, Printer);
  }
  if (O.Platform == efisim::PlatformTiming::Twice) {
    InstallPlatformService(Platform, Printer);
  }
  setitimer(ITIMER_REAL, &kNoTimer, nullptr);
  sim::SetBeforeFail(nullptr);
  gPrinter = nullptr;
  PrintSummary(Fw, Platform);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Each line as it is printed: a run that is stopped or killed keeps what
  // it printed, even with its output redirected.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  efisim::ParsedOptions Parsed = efisim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!Parsed.Error.empty()) {
    std::fprintf(stderr, "efisim: %s\nrun efisim --help for the options\n",
                 sim::Printable(Parsed.Error).c_str());
    return 2;
  }
  if (!Parsed.Version.empty()) {
    std::printf("%s\n", Parsed.Version.c_str());
    return 0;
  }
  if (Parsed.Value.Help) {
    std::fputs(Parsed.Usage.c_str(), stdout);
    return 0;
  }
  return Run(Parsed.Value);
}

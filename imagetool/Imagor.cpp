/*
 * Runs the tool once per call and turns its outcome into an exit code. RunImagor parses the
 * arguments; unless parsing already fixed a code, TImagorRun::Run applies the rewriting steps to a
 * writable image and then reopens the file read-only for the listings. Failures are recorded in
 * flags on the run and mapped to codes, with the highest code kept. Unknown parameters bring the
 * usage after the work. A failing standard output changes only a clean result.
 */
#include "imagetool/Imagor.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>

#include "imagetool/CommandLine.h"
#include "imagetool/ImageRewrite.h"
#include "imagetool/LocalizationExport.h"
#include "imagetool/Listings.h"
#include "imagetool/ResourceListing.h"
#include "imagetool/UPeFile.h"
#include "platform/Format.h"

namespace {

// Shares the console and options with its helpers. openFailed_, rewriteFailed_ and listingFailed_
// are set by rewrite, runStep and guarded, and read only by Run to pick the exit code.
class TImagorRun {
public:
  TImagorRun(TConsole& console, TImagorOptions& options, std::string program)
      : console_(console), options_(options), program_(std::move(program)) {}

  int Run();

private:
  void reportOpenFailure(int error);
  bool rewrite();
  bool runStep(ExeImage& image, const char* failureMessage, const std::function<bool()>& step);
  void listings(const ExeImage& image);
  void guarded(const char* context, const std::function<void()>& listing);

  TConsole& console_;
  TImagorOptions& options_;
  std::string program_;
  bool openFailed_ = false;
  bool rewriteFailed_ = false;
  bool listingFailed_ = false;
};

void TImagorRun::reportOpenFailure(int error) {
  console_.Error(Format("Cannot open exe-file \"%s\" (Error %d)!", options_.imageName, error));
  std::string text = ImageErrorText(error);
  if (!text.empty()) console_.Error(text);
}

// Turns a step's false result or exception into messages. std::bad_alloc sets
// kImageErrOutOfMemory; an Exception keeps an error code the step already set, or else sets
// kImageErrUnsupported. The failure text then receives image.error, for example "Re-base failed
// (error=5)!".
bool TImagorRun::runStep(ExeImage& image, const char* failureMessage, const std::function<bool()>& step) {
  bool ok = false;
  try {
    ok = step();
  } catch (const std::bad_alloc&) {
    console_.Error("Out of memory");
    image.error = kImageErrOutOfMemory;
  } catch (const Exception& e) {
    console_.Error(e.Message());
    if (!image.error) image.error = kImageErrUnsupported;
  }
  if (ok) return true;
  rewriteFailed_ = true;
  console_.Error(Format(failureMessage, image.error));
  std::string text = ImageErrorText(image.error);
  if (!text.empty()) console_.Error(text);
  return false;
}

// Answers false when the run was aborted half-way through a change.
bool TImagorRun::rewrite() {
  int error = 0;
  // Opened for writing; the steps change the image in memory, and CloseImage below stores the
  // result.
  auto image = ExeImage::OpenImage(options_.imageName, imWrite, error);
  if (!image) {
    reportOpenFailure(error);
    openFailed_ = true;
    return false;
  }
  TRewriteOutput out{console_, options_.ini, options_.dumpRelocs};
  struct TStep {
    bool wanted;
    const char* failure;
    std::function<bool()> run;
  };
  ExeImage& im = *image;
  // The steps run in this order: rebase, strip relocations, strip resources, weight loss. Rebase
  // is wanted only for a nonzero base that differs from the current one, so "-rebase 400000" on an
  // image based at 0x400000 does nothing.
  const TStep steps[] = {
      {options_.rebase && *options_.rebase != 0 && *options_.rebase != im.ImageBase(), "Re-base failed (error=%d)!",
       [&] { return Rebase(im, *options_.rebase, out); }},
      {options_.stripRelocations, "Strip-relocations failed (error=%d)!", [&] { return StripRelocations(im, out); }},
      {options_.stripResources, "Strip-resources failed (error=%d)!", [&] { return StripResources(im, out); }},
      {options_.loseWeight, "W8loss failed (error=%d)!", [&] { return LoseWeight(im, out); }},
  };
  bool aborted = false;
  for (const TStep& step : steps) {
    if (!step.wanted) continue;
    // Cleared before each step so the failure message shows only that step's error code.
    im.error = 0;
    // A failed step aborts the remaining steps only when it left the image mid-change
    // (im.changing); otherwise the later steps still run.
    if (!runStep(im, step.failure, step.run) && im.changing) {
      console_.Error(EAbort().Message());
      aborted = true;
      break;
    }
  }
  // The changes made so far reach the file even after an abort.
  int closeError = image->CloseImage();
  if (closeError) {
    console_.Error(Format("Cannot write exe-file \"%s\" (Error %d)!", options_.imageName, closeError));
    console_.Error(ImageErrorText(closeError));
    rewriteFailed_ = true;
  }
  // A failed close sets rewriteFailed_ but does not count as an abort, so listings may still
  // follow.
  return !aborted;
}

// Any listing that throws becomes "Exception" lines in the output, and the following listings
// still run.
void TImagorRun::guarded(const char* context, const std::function<void()>& listing) {
  std::string message;
  try {
    listing();
    return;
  } catch (const std::bad_alloc&) {
    message = "Out of memory";
  } catch (const Exception& e) {
    message = e.Message();
  }
  listingFailed_ = true;
  WriteExceptionLines(console_, options_.ini, context, message);
}

void TImagorRun::listings(const ExeImage& image) {
  TImageLister lister(image, options_, console_);
  TResourceLister resources(image, options_, console_, lister);
  // Exporting localization replaces all other listings for this run.
  if (options_.exportLocalization) {
    guarded("Error while exporting localization:", [&] {
      if (!ExportLocalization(options_.imageName, resources, console_)) listingFailed_ = true;
    });
    return;
  }
  if (options_.version) guarded("Error while listing version-info:", [&] { resources.ListVersion(); });
  if (options_.listHeader) guarded("Error while listing header:", [&] { lister.ListHeader(); });
  if (options_.listImports) guarded("Error while listing imports:", [&] { lister.ListImports(); });
  if (options_.listExports) guarded("Error while listing exports:", [&] { lister.ListExports(); });
  // "-str" is listed on its own only when the resource listing is off.
  if (options_.listResources) guarded("Error while listing resources:", [&] { resources.ListResources(); });
  else if (options_.strings) guarded("Error while listing strings:", [&] { resources.ListStrings(); });
  // Picks up failures the resource lister recorded without throwing.
  if (resources.Failed()) listingFailed_ = true;
}

int TImagorRun::Run() {
  // Without any listing or rewriting option the standard listing is written.
  if (!options_.AnyListing() && !options_.Rewriting())
    options_.listHeader = options_.listExports = options_.listImports = options_.listResources = true;
  // The by-size table belongs to the resource listing: alone it brings the listing with it.
  if (options_.resourcesBySize) options_.listResources = true;
  // Several failures end with the highest of their codes (see the help's notes).
  int exitCode = kExitOk;
  // For example, an unopenable image (2) together with an unknown parameter (1) ends with 2.
  auto failed = [&](int code) { exitCode = std::max(exitCode, code); };
  bool listWanted = true;
  if (options_.Rewriting()) {
    // After rewriting, listings follow only when no step aborted and a listing was asked for. Run
    // never fills in the standard listing when a rewriting option is set, so "-strip" alone lists
    // nothing.
    listWanted = rewrite() && options_.AnyListing();
    if (openFailed_) failed(kExitCannotOpen);
    if (rewriteFailed_) failed(kExitRewriteFailed);
  }
  if (listWanted) {
    int error = 0;
    // Reopened read-only, so the listings read the file as CloseImage left it.
    auto image = ExeImage::OpenImage(options_.imageName, imRead, error);
    if (!image) {
      reportOpenFailure(error);
      failed(kExitCannotOpen);
    } else {
      listings(*image);
      if (listingFailed_) failed(kExitListingFailed);
    }
  }
  if (!options_.unknownParams.empty()) {
    WriteUsage(console_, program_);
    failed(kExitUnknownParam);
  }
  return exitCode;
}

}  // namespace

int RunImagor(const std::vector<std::string>& args, TOutputSink& out, TOutputSink& err) {
  TConsole console(out, err);
  // Falls back to "imagor" when there are no arguments or args[0] has no file-name part, for
  // example when it ends with a slash.
  std::string program = args.empty() ? "imagor" : std::filesystem::path(args[0]).filename().string();
  if (program.empty()) program = "imagor";
  TImagorOptions options;
  // Every argument after args[0] is a parameter; with one argument or none, params is empty.
  std::vector<std::string> params(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  int exitCode;
  TParseResult parsed = ParseCommandLine(params, program, options, console);
  if (parsed.exitCode) {
    exitCode = *parsed.exitCode;
  } else {
    TImagorRun run(console, options, program);
    exitCode = run.Run();
  }
  // A failed flush turns only a clean result into kExitOutputFailed; any other code stays as it
  // is.
  if (!out.Flush()) {
    console.Error("Writing the standard output failed");
    if (exitCode == kExitOk) exitCode = kExitOutputFailed;
  }
  err.Flush();
  return exitCode;
}

/*
 * Runs a tool through TProcessRunner and waits for it in a nested QEventLoop, so the user
 * interface keeps going. Socket notifiers on the runner's descriptors, a grace timer and retries
 * all go through `serve`. That lambda polls the runner, disables notifiers on descriptors it no
 * longer watches, and quits the loop once the runner is finished. A deadline timer, the guard's
 * destruction and the Esc filter quit the loop too, and the first reason given is the one kept. A
 * deadline then asks whether to kill the tool; an abort detaches the runner and raises EAbort.
 */
#include "editor/CaptureRun.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/MessageDialogs.h"
#include "platform/ProcessRunner.h"

namespace {

// Esc pressed in any window of the program stops waiting.
class TEscapeWatcher : public QObject {
public:
  explicit TEscapeWatcher(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) {
    // The filter is installed on the application, so Esc reaches it from any window; the
    // destructor removes it before the captured lambda's state goes away.
    qApp->installEventFilter(this);
  }
  ~TEscapeWatcher() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      onEscape_();
      // Answering true consumes the key press, so no widget also acts on that Esc.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> onEscape_;
};

std::string CaptureNotes(const TProcessRunner& runner) {
  std::string notes;
  if (runner.OutputTruncated())
    notes += Format("\n\n!Output cut after %d MiB!", static_cast<int>(kDefaultCaptureLimit >> 20));
  if (runner.PipesLeftOpen())
    notes += "\n\n!The tool ended, but processes it started kept its output open; their later output is not shown!";
  return notes;
}

}  // namespace

TCaptureResult RunAndCapture(const std::vector<std::string>& arguments, const std::string& folder, int waitMs,
                             QWidget* guard) {
  if (waitMs <= 0) waitMs = kDefaultCaptureWaitMs;
  TCaptureResult result;
  TProcessOptions options;
  options.Arguments = arguments;
  options.Folder = folder;
  options.Errors = TChildOutput::MergeIntoOutput;
  TProcessRunner runner(options);
  try {
    runner.Start();
  } catch (const EProcessError& e) {
    result.Error = e.Message();
    return result;
  }
  result.Started = true;

  enum class TStop { None, Finished, Deadline, Abort } stop = TStop::None;
  QEventLoop loop;
  auto stopWith = [&](TStop why) {
    // Only the first reason is stored; later calls merely quit the loop again.
    if (stop == TStop::None) stop = why;
    loop.quit();
  };

  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  QTimer graceTimer;  // the child ended: its pipes get a last chance to close
  graceTimer.setSingleShot(true);
  auto serve = [&] {
    runner.Poll(0);
    std::vector<int> live = runner.WatchDescriptors();
    for (auto& n : notifiers)
      if (n->isEnabled() && std::find(live.begin(), live.end(), static_cast<int>(n->socket())) == live.end())
        n->setEnabled(false);
    if (runner.Finished())
      stopWith(TStop::Finished);
    else if (runner.Exited() && !graceTimer.isActive())
      graceTimer.start(kDefaultPipeGraceMs + 10);
  };
  QObject::connect(&graceTimer, &QTimer::timeout, serve);
  for (int fd : runner.WatchDescriptors()) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, serve);
    notifiers.push_back(std::move(notifier));
  }
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] { stopWith(TStop::Deadline); });
  // The QPointer turns null if guard is destroyed while no loop runs, for example while the
  // timeout question is open; it is checked after every round.
  QPointer<QWidget> guarded(guard);
  // The loop as context object drops the connection when the loop is destroyed at return.
  if (guard) QObject::connect(guard, &QObject::destroyed, &loop, [&] { stopWith(TStop::Abort); });
  TEscapeWatcher escape([&] { stopWith(TStop::Abort); });

  // A tool that finished before the notifiers existed sets Finished here, and the wait loop is
  // then skipped.
  serve();  // what a quick tool already wrote
  while (stop != TStop::Finished) {
    if (stop == TStop::None) {
      // The deadline is restarted each round, so answering No gives the tool another waitMs.
      deadline.start(waitMs);
      loop.exec();
      // The program is quitting: its event loops return at once from now on.
      if (stop == TStop::None) stop = TStop::Abort;
    }
    deadline.stop();
    if (stop == TStop::Abort || (guard && !guarded)) {
      // The runner is detached rather than killed, so the tool runs on after EAbort.
      runner.Detach();
      throw EAbort();
    }
    if (stop == TStop::Deadline) {
      stop = TStop::None;
      int answer = YesNoDlg("Timeout %fs have expired!\nKill the production process?", {waitMs / 1000.0});
      // If the tool finished while the question was open, its normal result is returned instead of
      // killing it.
      if (runner.Finished()) break;  // it ended while the question was open
      if (answer == mrYes) {
        double elapsed = runner.ElapsedSeconds();
        runner.Kill();
        result.TimedOut = true;
        // The output is taken after Kill, so it holds what the tool wrote up to its end.
        result.Text = runner.TakeOutput() + CaptureNotes(runner) + Format("\n\n!Timeout after %f s!", elapsed);
        result.ExitCode = runner.ExitCode();
        return result;
      }
    }
  }
  result.ExitCode = runner.ExitCode();
  result.Text = runner.TakeOutput() + CaptureNotes(runner);
  return result;
}

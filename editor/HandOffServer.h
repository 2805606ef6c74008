#pragma once
// The running copy's side of the single-instance channel: accepts the
// connections of later starts on the event loop, reads each request without
// blocking (a peer that stalls is dropped after a time limit) and hands it
// to the receiver, which answers whether it took the files.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "platform/SingleInstance.h"

class QSocketNotifier;

class THandOffServer : public QObject {
  Q_OBJECT
public:
  // Answers kHandOffTaken when the files were taken. The request is handled
  // in two steps, so that a sender that does not wait can end before the
  // files open: accept answers at once whether they will be taken, open
  // then opens them.
  struct TReceiver {
    std::function<bool()> Accepts;
    std::function<void(const THandOffRequest&)> Open;
  };

  // Takes over the listening socket of an election.
  THandOffServer(TInstanceElection election, std::string programName, TReceiver receiver, QObject* parent = nullptr);
  ~THandOffServer() override;

private:
  class TConnection;
  void acceptPending();

  TInstanceElection election_;
  std::string programName_;
  TReceiver receiver_;
  QSocketNotifier* notifier_ = nullptr;
};

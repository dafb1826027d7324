#pragma once
// The quit roads of the process that are not a window's: SIGTERM, SIGINT
// and SIGHUP (through a self-pipe and a socket notifier, so the handler
// only writes a byte) and the end of the desktop session
// (QGuiApplication::commitDataRequest). Each goes through the delegate's
// requestTermination, so the preparation runs within its time-out.
//
//   QuitRoads roads(delegate);                  // installs the handlers; ~QuitRoads restores them
//   roads.watchSession(app);                    // logging out of the desktop
//
// After exec() returns, finishTermination runs the preparation of a quit
// that took no road (a plain QCoreApplication::quit()) within the same bound.
//
// One per process; main thread only.

#include <QObject>

#include <csignal>
#include <memory>

class QGuiApplication;
class QSocketNotifier;

namespace tovrin {

class AppDelegate;

class QuitRoads final : public QObject {
    Q_OBJECT
public:
    explicit QuitRoads(AppDelegate& delegate, QObject* parent = nullptr);
    ~QuitRoads() override;

    void watchSession(QGuiApplication& application);
    // The signals taken so far (SIGTERM, SIGINT, SIGHUP), in order of arrival.
    int signalsReceived() const { return m_signals; }

    // When the loop ended without the coordinator (a quit that took no
    // road), runs the preparation now through it and waits, on a loop of
    // its own, for its reply: at most the time-out. Nothing after a reply.
    static void finishTermination(AppDelegate& delegate);

signals:
    void signalReceived(int signal);

private:
    void readSignal();

    AppDelegate& m_delegate;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    int m_signals = 0;
    struct sigaction m_previous[3] = {};
};

}  // namespace tovrin

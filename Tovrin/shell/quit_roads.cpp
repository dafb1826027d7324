#include "Tovrin/shell/quit_roads.h"

#include "Tovrin/shell/app_delegate.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tovrin {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The write end the handler uses; -1 while no roads are installed.
volatile sig_atomic_t g_signalWriteEnd = -1;

extern "C" void writeSignalByte(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_signalWriteEnd >= 0) (void)!::write(g_signalWriteEnd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitRoads::QuitRoads(AppDelegate& delegate, QObject* parent) : QObject(parent), m_delegate(delegate) {
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_signalWriteEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitRoads::readSignal);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action = {};
        action.sa_handler = writeSignalByte;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &m_previous[i]);
    }
}

QuitRoads::~QuitRoads() {
    if (m_pipe[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
    g_signalWriteEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitRoads::watchSession(QGuiApplication& application) {
    // Logging out: the preparation runs within its bound; the session
    // manager is not asked to wait, since the coordinator quits by itself.
    connect(&application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { m_delegate.requestTermination(QuitRoad::sessionEnd); }, Qt::DirectConnection);
}

void QuitRoads::readSignal() {
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1) {
        ++m_signals;
        emit signalReceived(byte);
        // A second signal during a run changes nothing.
        m_delegate.requestTermination(QuitRoad::signal);
    }
}

void QuitRoads::finishTermination(AppDelegate& delegate) {
    ApplicationTerminationCoordinator& coordinator = delegate.terminationCoordinator();
    if (coordinator.didReply() || !delegate.hooks().terminationPreparation) return;
    QEventLoop loop;
    QObject::connect(&coordinator, &ApplicationTerminationCoordinator::replied, &loop, &QEventLoop::quit);
    // The loop has ended already: a road that is never refused.
    if (!coordinator.didBegin()) delegate.requestTermination(QuitRoad::signal);
    if (!coordinator.didReply()) loop.exec();
}

}  // namespace tovrin

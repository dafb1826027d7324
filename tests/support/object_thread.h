#pragma once
// Runs a QObject on a thread of its own for a scope, so a stand-in bus service
// answers calls while the test's own thread waits for the code under test.
//
//   StandInProfiles profiles;
//   test::ObjectThread thread(profiles);   // joined when the scope ends
#include <QObject>
#include <QThread>

namespace tovrin::test {

class ObjectThread {
public:
    explicit ObjectThread(QObject& object) {
        object.moveToThread(&m_thread);
        m_thread.start();
    }
    ~ObjectThread() {
        m_thread.quit();
        m_thread.wait();
    }
    ObjectThread(const ObjectThread&) = delete;
    ObjectThread& operator=(const ObjectThread&) = delete;

private:
    QThread m_thread;
};

}  // namespace tovrin::test

/*
 * Runs Execute on a std::thread and lets workers have calls run on the main thread. A worker
 * queues a pointer to its own Pending and sleeps; CheckSynchronize pops it, runs the call and
 * marks it done under queueLock.
 */
#include "platform/vcl/thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <deque>

namespace vcl {
namespace {

// Lives on the waiting worker's stack, so it must not be touched after done is set and the lock
// released.
struct Pending {
    std::function<void()> call;
    bool done = false;
};

std::mutex queueLock;
std::condition_variable queueDone;
std::deque<Pending*> queue;

void WakeMain()
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

} // namespace

bool IsMainThread()
{
    auto* app = QCoreApplication::instance();
    // Without an application object every thread counts as main, and calls run in place.
    return !app || QThread::currentThread() == app->thread();
}

bool CheckSynchronize()
{
    bool ran = false;
    for (;;) {
        Pending* next = nullptr;
        {
            std::lock_guard<std::mutex> hold(queueLock);
            if (queue.empty()) break;
            next = queue.front();
            queue.pop_front();
        }
        // Runs outside the lock, so other workers can queue calls meanwhile.
        RunHandler(next->call);
        ran = true;
        {
            std::lock_guard<std::mutex> hold(queueLock);
            next->done = true;
        }
        queueDone.notify_all();
    }
    return ran;
}

void SynchronizeCall(const std::function<void()>& call)
{
    if (IsMainThread()) {
        RunHandler(call);
        return;
    }
    Pending pending{call, false};
    {
        std::lock_guard<std::mutex> hold(queueLock);
        queue.push_back(&pending);
    }
    WakeMain();
    std::unique_lock<std::mutex> hold(queueLock);
    queueDone.wait(hold, [&] { return pending.done; });
}

TThread::TThread(bool createSuspended)
{
    if (!createSuspended) Resume();
}

TThread::~TThread()
{
    Terminate();
    if (thread_.joinable()) WaitFor();
}

void TThread::Resume()
{
    if (started_.exchange(true)) return;
    thread_ = std::thread([this] { Run(); });
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // An exception ends the thread as the VCL's does; the owner sees Finished.
    }
    finished_ = true;
    // exited_ is set only after this handler, so WaitFor cannot return before OnTerminate has run.
    if (OnTerminate) SynchronizeCall([this] { OnTerminate(this); });
    {
        std::lock_guard<std::mutex> hold(lock_);
        exited_ = true;
    }
    done_.notify_all();
    if (freeOnTerminate_) {
        // The main thread joins (this thread is past its last use of the object)
        // and deletes.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [this] {
                if (thread_.joinable()) thread_.join();
                delete this;
            }, Qt::QueuedConnection);
    }
}

void TThread::Synchronize(const std::function<void()>& call) { SynchronizeCall(call); }

int TThread::WaitFor()
{
    if (!started_) return ReturnValue;
    bool main = IsMainThread();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // The main thread wakes every 10 ms to serve queued calls; otherwise it and a worker
            // inside Synchronize would wait for each other forever.
            if (done_.wait_for(hold, std::chrono::milliseconds(main ? 10 : 1000), [this] { return exited_.load(); })) break;
        }
        if (main) CheckSynchronize();
    }
    if (thread_.joinable()) thread_.join();
    return ReturnValue;
}

} // namespace vcl

#include "disc/formatter/Cdfsfmt_thread.h"

CdfsThread::~CdfsThread()
{
    // A derived class ends its thread in its own destructor; this is the last guard.
    WaitFor();
}

void CdfsThread::Resume()
{
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Execute(); });
}

void CdfsThread::WaitFor()
{
    if (thread_.joinable()) thread_.join();
}

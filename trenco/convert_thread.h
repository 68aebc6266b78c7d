#pragma once
// TThreadConvert: the worker that writes one virtual disc folder from an image while
// the window shows its progress. It removes the folder again when the conversion
// fails or is cancelled.
#include "platform/vcl/thread.h"
#include "rvl/rvpath.h"
#include "virtual/clonecd_disc.h"

#include <atomic>
#include <cstdint>
#include <string>

class TThreadConvert : public vcl::TThread {
public:
    enum Mode { ModeCloneCd = 0, ModeFcd = 1 };

    TThreadConvert();
    ~TThreadConvert() override;

    // Start a conversion of the image into folder (Windows-form names; the window has
    // made the folder); the disc is named after the folder's last component.
    void StartCloneCd(const RVPath& image, const RVPath& folder);
    void StartFcd(const RVPath& image, const RVPath& folder);

    // Read by the window while the thread runs; Succeeded and Fault once it has ended.
    bool Ended() const { return ended_; }
    std::uint32_t Total() const { return progress_.Total; }
    std::uint32_t Done() const { return progress_.Done; }
    bool Succeeded() const { return succeeded_; }
    CloneCdFault Fault() const { return fault_; }

protected:
    void Execute() override;

private:
    void Start(const RVPath& image, const RVPath& folder, Mode mode);
    void RemoveTarget();

    RVPath source_;
    RVPath target_;
    std::string discName_;
    Mode mode_ = ModeCloneCd;
    CloneCdProgress progress_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> succeeded_{false};
    std::atomic<CloneCdFault> fault_{CloneCdFault::None};
};

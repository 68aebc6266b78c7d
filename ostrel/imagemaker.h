#pragma once
// The data project made into an image by the formatter, as the image and write
// dialogs make it: descriptor templates from the volume names, the project's items,
// renamed sources and exclusions, and the formatter's progress and messages on the
// dialog's controls while it runs.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <functional>
#include <string>

class CdfsSessionSource;
class TUnitData;

struct ProjectImageRun {
    const char* imageFile = nullptr;
    std::int32_t startBlock = 0;
    bool onTheFly = false;
    std::int32_t minimumBlocks = 600;
    CdfsSessionSource* appendDrive = nullptr;
    std::int32_t targetSession = 0;
    bool xa = false;

    // Results.
    std::int32_t status = 0;
    std::int32_t totalBlocks = 0;   // the image's own blocks, from imageStart on
    std::int32_t imageStart = 0;
    std::string message;
};

struct ImageProgressView {
    vcl::TLabel* item = nullptr;
    vcl::TLabel* gauge = nullptr;
    vcl::TProgressBar* bar = nullptr;
    // Asked between waits; true stops the formatter.
    std::function<bool()> cancelled;
    // Told once when the formatter is asked to stop.
    std::function<void()> cancelling;
};

// Runs the formatter to its end; true when it made the image (status 2).
bool MakeProjectImage(TUnitData& unit, ProjectImageRun& run, const ImageProgressView& view);

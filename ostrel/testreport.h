#pragma once
// What the write and copy dialogs ask once a test pass is over: the report of a passed
// test with the question whether to write now, and after the recorder ran out of data,
// the offer of a slower test.
class RVDrive;
class TFormReport;

// The report's title (603 for the settings dialog's speed test, else 568), with no
// image, prompt or bar yet.
void PrepareTestReport(TFormReport& report, bool speedTest);

// A passed test: the speed test only reports it; otherwise the user is asked whether
// to write now (in recording pause mode 1 the report answers yes by itself when its
// bar runs full). True to go on.
bool ReportPassedTest(RVDrive* recorder, bool speedTest);

// An underrun in a test: a recorder that can write more slowly is offered a slower
// test, its speed lowered one factor at a time until it takes one; true when the test
// runs again. At its slowest the report only says so (and the speed test gives up
// on-the-fly writing).
bool OfferSlowerTest(RVDrive* recorder, bool speedTest);

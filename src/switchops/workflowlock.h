#pragma once

// One switch workflow at a time in the whole program. Two runs would upload
// to the same paths on the board, and a run that lets events through (the
// progress dialog does) would let a second one start inside itself, from any
// tab. Whoever starts a workflow holds a WorkflowLock for its length; anything
// that must not happen meanwhile (another workflow, the settings dialog that
// the running one reads) asks isHeld() first. GUI thread only.
class WorkflowLock
{
public:
    // Takes the lock when it is free; owns() says whether it did.
    WorkflowLock();
    ~WorkflowLock();
    WorkflowLock(const WorkflowLock &) = delete;
    WorkflowLock &operator=(const WorkflowLock &) = delete;

    bool owns() const { return owned; }
    static bool isHeld();

private:
    bool owned = false;
};

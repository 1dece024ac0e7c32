/*
 * Keeps one static flag; only the instance that set it clears it when it is destroyed.
 */
#include "workflowlock.h"

namespace {

bool held = false;

} // namespace

WorkflowLock::WorkflowLock()
{
    if (!held) {
        held = true;
        owned = true;
    }
}

WorkflowLock::~WorkflowLock()
{
    if (owned)
        held = false;
}

bool WorkflowLock::isHeld()
{
    return held;
}

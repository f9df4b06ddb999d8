#pragma once

// The detector's per-sample wiring into the block loop, inlined there: a waiting hit plays
// when it is due. The trigger test itself is TransientDetector::step.

#include "PluginProcessor.h"

template <typename BeforeFiring>
forcedinline void NewProjectAudioProcessor::pendingHitStep (BlockContext& context, int at, float level,
                                                            BeforeFiring&& beforeFiring)
{
    auto& pending = transientDetector.pending;

    if (! pending.active || ! pending.advance (level))
        return;

    if (context.hasLayers())
    {
        beforeFiring();
        fireTrigger (context, at);
    }
    else
    {
        pending.active = false;
        pending.isFlam = false;
    }
}

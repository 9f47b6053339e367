/*
 * Turns QZ_THREADS into a thread count, then derives the memory budget from that same count, so
 * the two settings cannot disagree.
 */
#include "app/run_settings.h"

#include <cstdlib>

#include "concurrency/thread_count.h"

RunSettings ReadRunSettings() {
    const ThreadCountSetting setting =
        ParseThreadCount(std::getenv("QZ_THREADS"), ProcessorCount());
    RunSettings settings;
    settings.streams.threads = setting.count;
    settings.streams.memoryBudget = StreamSettings::BudgetFor(setting.count);
    settings.warning = ThreadCountWarning(setting);
    return settings;
}

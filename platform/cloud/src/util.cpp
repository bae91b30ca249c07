/*
 * Runs a list of module initializers and reports the combined outcome as a future, which is also
 * kept for InitializeLastResult. The initializers run in order on the calling thread, and only the
 * answer is delivered later, through a backend task or, without a backend, a layer thread. A
 * planned fault can replace that answer or keep the initializers from running.
 */
#include "firebase/util.h"

#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/FaultAnswer.h"
#include "localcloud/Faults.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/ServiceTasks.h"

#include <optional>

namespace firebase {

namespace {
const char *const failedMessage = "A module could not be initialized.";
}

Future<void> ModuleInitializer::Initialize(App *app, void *context, const InitializerFn *init_fns,
                                           std::size_t num_init_fns)
{
    const localcloud::CompletionSource<void> source;
    localcloud::Backend *backend = localcloud::Backend::current();
    const std::optional<localcloud::Fault> fault =
        backend ? backend->faults().take(QStringLiteral("app"), QStringLiteral("initialize"), {}) : std::nullopt;
    if (localcloud::isFault(fault, localcloud::Fault::Kind::InvalidFuture)) {
        // The kept future is reset too, so InitializeLastResult does not return one from an
        // earlier start.
        m_last = {};
        return m_last;
    }

    // A start that the fault ends or stalls asks for no module.
    InitResult outcome = app ? kInitResultSuccess : kInitResultFailedMissingDependency;
    const bool stoppedByFault =
        localcloud::isFault(fault, localcloud::Fault::Kind::Code) || localcloud::isFault(fault, localcloud::Fault::Kind::Hang);
    // The first failure ends the loop: if the second of three initializers fails, the third is not
    // called and the second's result becomes the error code. A null entry counts as a missing
    // dependency, and so does a null app, which skips the loop altogether.
    for (std::size_t i = 0; app && !stoppedByFault && i < num_init_fns && outcome == kInitResultSuccess; ++i)
        outcome = init_fns[i] ? init_fns[i](app, context) : kInitResultFailedMissingDependency;

    const auto complete = [source, outcome] {
        if (outcome == kInitResultSuccess)
            source.succeed();
        else
            source.fail(outcome, failedMessage);
    };
    if (backend) {
        localcloud::ServiceTasks *tasks = &backend->tasks();
        // The fault's delay is waited out in the task, so the caller is not held up. The computed
        // outcome is used only if the fault has not already answered.
        tasks->start([source, fault, tasks, complete] {
            tasks->waitOut(fault);
            if (!localcloud::answeredByFault(fault, source))
                complete();
        }, [source] { source.fail(kInitResultFailedMissingDependency, failedMessage); });
    } else {
        localcloud::LayerThreads::run(complete);
    }
    m_last = source.future();
    return m_last;
}

Future<void> ModuleInitializer::InitializeLastResult() const
{
    return m_last;
}

} // namespace firebase

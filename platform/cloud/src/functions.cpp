/*
 * Runs callable functions against the in-process backend instead of over a network. A Functions
 * instance gives out references that hold only a name, and Call turns the argument into JSON,
 * notes who is signed in and starts a backend task. That task settles the shared completion
 * source, from a planned fault, the offline check or the registered function's reply, while the
 * caller already holds the future.
 */
#include "firebase/functions.h"

#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/Device.h"
#include "localcloud/FaultAnswer.h"
#include "localcloud/Faults.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/ServiceTasks.h"
#include "localcloud/ModuleInstance.h"
#include "localcloud/VariantJson.h"

namespace firebase::functions {

Functions::Functions(App *app)
    : m_app(app)
{
}

Functions::~Functions() = default;

Functions *Functions::GetInstance(App *app, InitResult *init_result_out)
{
    if (init_result_out)
        *init_result_out = kInitResultSuccess;
    return localcloud::moduleInstance<Functions>(app, [app] { return new Functions(app); });
}

// The string argument is ignored, so calls that differ only in it get the same instance.
Functions *Functions::GetInstance(App *app, const char *, InitResult *init_result_out)
{
    return GetInstance(app, init_result_out);
}

HttpsCallableReference Functions::GetHttpsCallable(const char *name) const
{
    return HttpsCallableReference(const_cast<Functions *>(this), name ? name : "");
}

HttpsCallableReference::HttpsCallableReference(Functions *functions, std::string name)
    : m_functions(functions)
    , m_name(std::move(name))
{
}

Future<HttpsCallableResult> HttpsCallableReference::Call()
{
    return Call(Variant::Null());
}

Future<HttpsCallableResult> HttpsCallableReference::Call(const Variant &data)
{
    const localcloud::CompletionSource<HttpsCallableResult> completion;
    localcloud::Backend *backend = localcloud::Backend::current();
    localcloud::Device *device = backend ? backend->currentDevice() : nullptr;
    if (!device) {
        localcloud::LayerThreads::run(
            [completion] { completion.fail(kErrorUnavailable, "The backend is unavailable: none is open."); });
        return completion.future();
    }
    const QString name = QString::fromStdString(m_name);
    // The fault is taken here and not in the task, so faults are dealt out in the order of the
    // calls, whatever order the tasks run in.
    const std::optional<localcloud::Fault> fault = backend->faults().take(
        localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation, name, device->signIn().token);
    // A default future has no state, so its status is invalid and it never completes.
    if (localcloud::isFault(fault, localcloud::Fault::Kind::InvalidFuture))
        return {};
    // The call acts for whoever is signed in now, as its request carries the token it was made
    // with, whoever signs in before it runs.
    const localcloud::Device::SignIn signIn = device->signIn();
    localcloud::CallableCall call{name, localcloud::VariantJson::toJson(data), signIn.uid, signIn.email};
    backend->tasks().start([completion, backend, device, fault, call = std::move(call)]() mutable {
        backend->tasks().waitOut(fault);
        if (localcloud::answeredByFault(fault, completion))
            return;
        // This is checked after the fault has been waited out, so a device that goes offline
        // during the delay still gets the offline error.
        if (!device->isOnline()) {
            completion.fail(kErrorUnavailable, "The backend is unavailable: the device is offline.");
            return;
        }
        // The lambda is called on the spot to limit the life of the pass: it is gone before the
        // completion is settled, so the code that settling sets off does not run while the pass is
        // held.
        const localcloud::CallableReply reply = [&] {
            const localcloud::HoldGates::Pass pass(&backend->gates(), localcloud::FunctionRegistry::service,
                                                   localcloud::FunctionRegistry::operation);
            return backend->functions().call(call);
        }();
        if (reply.code != kErrorNone)
            completion.fail(reply.code, reply.message.toStdString());
        else
            completion.succeed(HttpsCallableResult(localcloud::VariantJson::fromJson(reply.result)));
    }, [completion] { completion.fail(kErrorUnavailable, "The backend is unavailable: it is closing."); });
    return completion.future();
}

} // namespace firebase::functions

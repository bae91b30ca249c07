#include "firebase/functions.h"

#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/Device.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/LayerThreads.h"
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
    localcloud::CallableCall call{QString::fromStdString(m_name), localcloud::VariantJson::toJson(data), {}, {}};
    localcloud::LayerThreads::run([completion, device, call = std::move(call)]() mutable {
        if (!device || !device->isOnline()) {
            completion.fail(kErrorUnavailable, "The backend is unavailable: the device is offline.");
            return;
        }
        const localcloud::Device::SignIn signIn = device->signIn();
        call.uid = signIn.uid;
        call.email = signIn.email;
        const localcloud::CallableReply reply = device->backend()->functions().call(call);
        if (reply.code != kErrorNone)
            completion.fail(reply.code, reply.message.toStdString());
        else
            completion.succeed(HttpsCallableResult(localcloud::VariantJson::fromJson(reply.result)));
    });
    return completion.future();
}

} // namespace firebase::functions

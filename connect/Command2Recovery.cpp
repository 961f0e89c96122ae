#include "connect/Command2Recovery.h"

#include "support/Dialogs.h"

namespace connecting::command2 {

namespace {

Recovery fromChoice(std::int16_t choice) {
    if (choice == support::mb::Retry) return Recovery::Retry;
    if (choice == support::mb::Ignore) return Recovery::PassOver;
    return Recovery::End;
}

Recovery decide(const dbaccess::Error& failure, support::FormObjects& objects) {
    // The failure carries exactly the provider records it raised; they are the ones the failing
    // session's Errors now hold, so a stale list of the other session can never be shown here.
    const std::vector<dbaccess::ProviderError>& raised = failure.providerErrors();
    if (!raised.empty()) {
        const dbaccess::ProviderError& first = raised.front();
        const QString text = QString::fromStdString(first.description) + QLatin1Char(' ') +
                             QString::number(first.nativeError);
        return fromChoice(objects.dialogs().messageBox(text, support::mb::AbortRetryIgnore | support::mb::Critical,
                                                       QStringLiteral("Aviso al Operador")));
    }
    // Closing a source that was never opened (first press with "&Access") and every step on a
    // catalogue that was never filled end here: nothing to tell the operator.
    if (failure.number() == dbaccess::errc::ObjectClosed) return Recovery::PassOver;
    return fromChoice(objects.Tools().ShowError(failure, QString::fromLatin1(kProcedureName)));
}

}  // namespace

Recovery recoverFromFailure(const dbaccess::Error& failure, support::FormObjects& objects) {
    try {
        return decide(failure, objects);
    } catch (const dbaccess::Error& handlerFailure) {
        // The question itself could not be asked: say why, and stop rather than guess an answer.
        objects.Tools().ShowError(handlerFailure, QString::fromLatin1(kProcedureName));
        return Recovery::End;
    }
}

}  // namespace connecting::command2

#include "Quillmark/Cloud/CloudError.h"

#include "Localization/L10n.h"

namespace pelmot {

QString CloudError::errorDescription() const
{
    switch (kind) {
    case Kind::message:
        return text;
    case Kind::notSignedIn:
        return L("Sign in to Pelmot Cloud in Settings → Cloud first.");
    case Kind::unauthorized:
        return L("Your Pelmot Cloud session has expired. Sign in again.");
    case Kind::twoFactorRequired:
        return L("This account uses two-factor authentication. Use “Sign in with Pelmot Cloud” in Settings → Cloud "
                 "to sign in through your browser.");
    }
    return text;
}

} // namespace pelmot

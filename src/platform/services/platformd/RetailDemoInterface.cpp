#include "platform/services/platformd/RetailDemoInterface.h"

#include "platform/retail/RetailDemoBusNames.h"
#include "platform/services/platformd/EnrollmentStandIn.h"

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using namespace platform::retail;

// Without an explicit owner check, the one that EnrollmentStandIn provides is used for the files.
RetailDemoInterface::RetailDemoInterface() : RetailDemoInterface(EnrollmentStandIn::rootOrService) {}

RetailDemoInterface::RetailDemoInterface(fs::TrustedFile::OwnerCheck fileOwner)
    : standIn_(std::move(fileOwner)), interface_(std::make_shared<platform::ipc::ExportedInterface>(kRetailDemoInterfaceName)) {
    // The handlers capture this and use standIn_, so the object must outlive any call still being
    // served through interface_.
    interface_->on(kServiceStatusMember, In<>{}, Out<bool, bool>{}, [this](const CallContext&, Reply<bool, bool> reply) {
        auto status = standIn_.status();
        reply(status.offersCredentials, status.offersDownload);
    });
    interface_->on(kIsDeviceEnrolledMember, In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { reply(standIn_.isDeviceEnrolled()); });
    interface_->on(kValidateCodeSelector, In<std::optional<Secret>>{}, Out<bool, bool>{},
                   [this](const CallContext&, std::optional<Secret> code, Reply<bool, bool> reply) {
                       // A call without a code is not an error: it is checked as a default Secret
                       // and goes through the same comparison as a code that was sent.
                       auto validation = standIn_.validateCode(code ? *code : Secret());
                       reply(validation.accepted, validation.skipCodeEntry);
                   });
    interface_->on(kDownloadPackageMember, In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { reply(standIn_.downloadPackage()); });
    interface_->on(kDemoUserCredentialsMember, In<>{}, Out<Value>{},
                   [this](const CallContext&, Reply<Value> reply) { reply(standIn_.credentialRecords()); });
    interface_->on(kDemoUserPasswordSelector, In<Value>{}, Out<std::optional<Secret>>{},
                   [this](const CallContext&, Value userName, Reply<std::optional<Secret>> reply) {
                       const std::string* name = userName.stringValue();
                       // stringValue gives null for a value that is not text, so that test comes
                       // before the dereferences. A name of 255 bytes passes and one of 256 is
                       // refused.
                       if (!name || name->empty() || name->size() > kLongestUserName)
                           return reply.fail(kRetailDemoInvalidArgumentError, "Refused the user name");
                       // An unknown user gets an empty optional as a normal reply, not an error.
                       reply(standIn_.passwordOf(*name));
                   });
    interface_->on(kStartDemoEnrollmentMember, In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        standIn_.startEnrollment();
        reply(true);
    });
}

}  // namespace platform::services::platformd

#pragma once
// What every catalogue message needs: the codec's field, IE and message
// classes, and the adapter that serves a value-name function through the
// string-object slot of an enumeration.
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/DateTimeFields.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/FieldArray.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/IEArrayElement.h"
#include "framework/messaging/IPAddressField.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/MessageField.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Messaging::Catalogue {

template<class E, const char* (*pfnName)(E)> std::string NameAsText(E eValue)
{
    return pfnName(eValue);
}

} // namespace Zeq::Ng::Messaging::Catalogue

#pragma once
// Every plain field class of the codec.
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/DateTimeFields.h"
#include "framework/messaging/IPAddressField.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

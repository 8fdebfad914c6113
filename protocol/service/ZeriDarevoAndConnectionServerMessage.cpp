/*
 * Turns the envelope's .def schema into the class's member definitions.
 */
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

#define ZD_MESSAGE_CLASS CZeriDarevoAndConnectionServerMessage
#define ZD_SCHEMA_FILE "protocol/service/ZeriDarevoAndConnectionServerMessage.def"
#include "protocol/service/CatalogueDefine.h"

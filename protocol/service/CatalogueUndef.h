// Forgets the schema macros of CatalogueDeclare.h and CatalogueDefine.h, so
// that the next pass over a schema table starts clean. No include guard.
#undef ZD_IE_BEGIN
#undef ZD_IE_END
#undef ZD_ELEMENT_BEGIN
#undef ZD_ELEMENT_END
#undef ZD_IE_ARRAY
#undef ZD_ENUM_BEGIN
#undef ZD_VALUE
#undef ZD_VALUE_TEXT
#undef ZD_ENUM_END
#undef ZD_ENUM_TYPE
#undef ZD_FIELD
#undef ZD_FIELD_DEFAULT
#undef ZD_SECRET
#undef ZD_UNNAMED
#undef ZD_NAMES
#undef ZD_NAMES_OBJECT
#undef ZD_NAMES_STRING

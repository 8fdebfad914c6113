/*
 * Reads the desktop's default address book with blocking libebook calls and copies it into plain
 * records that hold no GLib objects. ReadEdsBook goes from the registry to the default book, a
 * client and a query, and the first step that fails ends the read through Failure. One cancellable
 * ties the caller's stop token to the blocking calls. ToContact does the conversion, both for a
 * read and for a single vCard.
 */
#include "ui/import/eds/EdsBook.h"

#include <libebook/libebook.h>

#include <cstring>

namespace Zeq::Ng {

namespace {

// Drops one reference. unique_ptr skips its deleter for null, so the null result of a failed call
// needs no check here.
struct TGObjectUnref
{
    void operator()(gpointer p) const { g_object_unref(p); }
};
template<typename T> using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree
{
    void operator()(GError* p) const { g_error_free(p); }
};
using TGErrorPtr = std::unique_ptr<GError, TGErrorFree>;

// Indexed by EAddressBookPhone.
constexpr EContactField kPhoneFields[kAddressBookPhoneCount] = {
    E_CONTACT_PHONE_HOME,
    E_CONTACT_PHONE_HOME_2,
    E_CONTACT_PHONE_BUSINESS,
    E_CONTACT_PHONE_BUSINESS_2,
    E_CONTACT_PHONE_MOBILE,
    E_CONTACT_PHONE_HOME_FAX,
    E_CONTACT_PHONE_BUSINESS_FAX,
    E_CONTACT_PHONE_ASSISTANT,
    E_CONTACT_PHONE_CALLBACK,
    E_CONTACT_PHONE_CAR,
    E_CONTACT_PHONE_COMPANY,
    E_CONTACT_PHONE_ISDN,
    E_CONTACT_PHONE_OTHER_FAX,
    E_CONTACT_PHONE_OTHER,
    E_CONTACT_PHONE_PRIMARY,
    E_CONTACT_PHONE_PAGER,
    E_CONTACT_PHONE_RADIO,
    E_CONTACT_PHONE_TELEX,
    E_CONTACT_PHONE_TTYTDD,
};

// A read takes what the book holds now, for a remote book its copy on this
// computer: waiting for its backend to come online would hold a read up to
// the wait's end wherever the desktop sees no network.
constexpr guint32 kConnectWithoutWait = guint32(-1);

// Null becomes an empty string. strnlen looks at no more than kEdsValueBytes bytes, so a huge
// value is neither scanned nor copied whole.
std::string Value(const char* psz)
{
    return psz != nullptr ? std::string(psz, ::strnlen(psz, kEdsValueBytes)) : std::string();
}

// The contact keeps ownership of the string that e_contact_get_const returns, so it is copied and
// not freed.
std::string Field(EContact* pContact, EContactField eField)
{
    return Value(static_cast<const char*>(e_contact_get_const(pContact, eField)));
}

TAddressBookContact ToContact(EContact* pContact)
{
    TAddressBookContact contact;
    // A boolean field: non-null means true, nothing to free.
    contact.bList = e_contact_get(pContact, E_CONTACT_IS_LIST) != nullptr;
    // Unlike the constant getter, this one allocates the name structure, which must be freed once
    // its parts are copied. A contact without a name leaves the three parts empty.
    if (auto* pName = static_cast<EContactName*>(e_contact_get(pContact, E_CONTACT_NAME))) {
        contact.sFirstName = Value(pName->given);
        contact.sMiddleName = Value(pName->additional);
        contact.sLastName = Value(pName->family);
        e_contact_name_free(pName);
    }
    contact.sCompanyName = Field(pContact, E_CONTACT_ORG);
    contact.sFullName = Field(pContact, E_CONTACT_FULL_NAME);
    contact.sEmail = Field(pContact, E_CONTACT_EMAIL_1);
    // A missing number leaves its slot empty, so a number's index still tells its kind.
    for (size_t i = 0; i < kAddressBookPhoneCount; ++i)
        contact.phones[i] = Field(pContact, kPhoneFields[i]);
    return contact;
}

// A cancelled call reports Stopped whatever status the caller passed. A null error matches nothing
// and keeps that status, with the step's name as the message: a missing default book gives
// NoDefaultBook and "the default address book".
TAddressBookRead Failure(EAddressBookStatus eStatus, const TGErrorPtr& pError, const char* pszStep,
    std::string& sStep)
{
    TAddressBookRead read;
    read.eStatus = g_error_matches(pError.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)
        ? EAddressBookStatus::Stopped
        : eStatus;
    read.sError = pError != nullptr ? pError->message : pszStep;
    sStep = pszStep;
    return read;
}

} // namespace

TAddressBookRead ReadEdsBook(std::stop_token stop, std::string& sStep)
{
    const TGObjectPtr<GCancellable> pCancel(g_cancellable_new());
    // Declared after pCancel and so destroyed before it: the callback's destructor waits for a
    // call running on another thread, which keeps the raw pointer valid. If stop was already
    // requested, the callback runs right here and the calls below start cancelled.
    const std::stop_callback onStop(
        stop, [pCancellable = pCancel.get()] { g_cancellable_cancel(pCancellable); });
    GError* pRaw = nullptr;
    const TGObjectPtr<ESourceRegistry> pRegistry(e_source_registry_new_sync(pCancel.get(), &pRaw));
    // Takes ownership of the error, if there is one. After a success pRaw is still null, as GLib
    // requires before it is passed to the next call.
    TGErrorPtr pError(pRaw);
    if (pRegistry == nullptr)
        return Failure(EAddressBookStatus::NoRegistry, pError, "the source registry", sStep);
    const TGObjectPtr<ESource> pBook(e_source_registry_ref_default_address_book(pRegistry.get()));
    if (pBook == nullptr)
        return Failure(EAddressBookStatus::NoDefaultBook, pError, "the default address book", sStep);
    const TGObjectPtr<EClient> pClient(
        e_book_client_connect_sync(pBook.get(), kConnectWithoutWait, pCancel.get(), &pRaw));
    pError.reset(pRaw);
    if (pClient == nullptr)
        return Failure(EAddressBookStatus::Failed, pError, "opening the address book", sStep);

    EBookQuery* pQuery = e_book_query_any_field_contains("");
    // The client call takes the query as text, so the query object can go at once and the text
    // after the call.
    gchar* pszQuery = e_book_query_to_string(pQuery);
    e_book_query_unref(pQuery);
    GSList* pContacts = nullptr;
    const bool bRead = e_book_client_get_contacts_sync(
        E_BOOK_CLIENT(pClient.get()), pszQuery, &pContacts, pCancel.get(), &pRaw);
    g_free(pszQuery);
    pError.reset(pRaw);
    if (!bRead)
        return Failure(EAddressBookStatus::ReadFailed, pError, "reading the contacts", sStep);

    TAddressBookRead read;
    read.eStatus = EAddressBookStatus::Read;
    for (GSList* pItem = pContacts; pItem != nullptr; pItem = pItem->next) {
        ++read.uiItemCount;
        // Contacts past the cap are counted but not converted: with three too many, uiItemCount is
        // contacts.size() + 3.
        if (read.contacts.size() < kMaxAddressBookContacts)
            read.contacts.push_back(ToContact(E_CONTACT(pItem->data)));
    }
    // The records hold copies of the strings, so the list and its references to the contacts can
    // be released.
    g_slist_free_full(pContacts, g_object_unref);
    return read;
}

TAddressBookContact EdsContactFromVCard(const std::string& sVCard)
{
    const TGObjectPtr<EContact> pContact(e_contact_new_from_vcard(sVCard.c_str()));
    return pContact != nullptr ? ToContact(pContact.get()) : TAddressBookContact {};
}

} // namespace Zeq::Ng

// The contacts pane's group commands (create, rename, delete), the kernel's
// answer to an added group, and what the list's in-place editors and drops
// change: contact names, group names, a contact's group and a group's parent.
// The list follows once the kernel reports the change.
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactGroupStore.h"
#include "platform/ui/LocaleText.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/base/AppTexts.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

// Sends group and contact changes to the kernel and handles its answer to a new group.
// OnCreateGroup sends the request, and OnGroupAnswer matches the reply by m_uiGroupQuery, selects
// the new header and opens its in-place editor. The edit and drop handlers follow one pattern:
// check the pointers in the message, fetch the stored contact or group, change the copy and hand
// it to the kernel. They leave the list rows alone.
constexpr uint32_t kNewGroupName = 672;
constexpr uint32_t kDeleteGroupQuestion = 673;
// Group numbers run from 0 to 63, one for each bit of the 64-bit groupMask.
constexpr int32_t kGroupCount = 64;

// What an add-group result shows (0: nothing).
uint32_t GroupAnswerText(uint32_t uiResult)
{
    // Result codes without a text of their own give 0, and OnGroupAnswer then ends without a
    // message box.
    switch (uiResult) {
    case 4: return 557;
    case 7: return 558;
    case 35: return 670;
    case 36: return 671;
    case 37: return 674;
    default: return 0;
    }
}

// A group number that is a bit of the contact's mask: 0 to 63, else group 0.
uint64_t GroupMaskOf(int32_t iGroup)
{
    // Group 5 gives 1 << 5 = 32. The range check comes before the shift, because shifting a 64-bit
    // value by a negative count or by 64 and more is undefined; -1 and 64 both give mask 1, which
    // is group 0.
    return iGroup >= 0 && iGroup < kGroupCount ? uint64_t {1} << iGroup : 1;
}

} // namespace

// Goes once through the group numbers in ascending order and moves to the next suffix whenever a
// group under the same parent has the current name, ignoring case. If group 3 has the base name
// and group 5 the base name with " (1)", the result ends in " (2)". Groups under other parents do
// not count.
std::string CChildDlgContacts::MakeNewGroupName(int32_t iParent)
{
    const std::string sBase = LoadTranslatedString(kNewGroupName);
    std::string sName = sBase;
    int iCount = 0;
    CContactGroupStore& groups = m_kernel.GetContactGroupStore();
    for (int32_t iNumber = 0; iNumber < kGroupCount; ++iNumber) {
        TContactGroup group;
        if (groups.Find(iNumber, group) && group.parentNumber == iParent && CompareTextNoCase(group.name, sName) == 0)
            sName = sBase + " (" + std::to_string(++iCount) + ")";
    }
    return sName;
}

void CChildDlgContacts::OnCreateGroup()
{
    TContactGroup group;
    // SelectedGroupNumber gives -1 when the selection lies in no group; max turns that into 0, so
    // the new group goes under parent 0.
    group.parentNumber = std::max(SelectedGroupNumber(), 0);
    group.name = MakeNewGroupName(group.parentNumber);
    m_kernel.AddContactGroup(m_hWnd, kGroupAnswer, m_uiGroupQuery, group);
}

void CChildDlgContacts::OnRenameGroup()
{
    if (CContactListModel::GetItemKind(m_list.Model().GetFirstSelected()) == CContactListModel::kGroup)
        m_list.StartEditing();
}

void CChildDlgContacts::OnDeleteGroup()
{
    const TItem* pItem = m_list.Model().GetFirstSelected();
    if (CContactListModel::GetItemKind(pItem) != CContactListModel::kGroup)
        return;
    TContactGroup group;
    // The number is copied before the question is shown, so the row pointer is not needed once the
    // message box has returned.
    group.number = CContactListModel::GetGroupId(pItem);
    if (AppMessageBox(this, LoadTranslatedString(kDeleteGroupQuestion), nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_kernel.GetContactGroupStore().Find(group.number, group);
    m_kernel.DeleteContactGroup(group);
}

// The low word of wParam is an error code and the high word the query number: 0x00070000 is an
// answer without error to query 7.
LRESULT CChildDlgContacts::OnGroupAnswer(WPARAM wParam, LPARAM)
{
    // The payload is taken over before the query check, so it is released on return even when the
    // answer is ignored.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto uiQuery = static_cast<uint16_t>(static_cast<uintptr_t>(wParam) >> 16);
    if (uiQuery != m_uiGroupQuery || m_uiGroupQuery == 0)
        return 0;
    // Zero means that no query is pending, so a second answer with the same number is dropped by
    // the check above.
    m_uiGroupQuery = 0;
    const auto* pAnswer = dynamic_cast<const TKernelMessagePayload*>(pPayload.get());
    if (LOWORD(static_cast<uintptr_t>(wParam)) != 0 || pAnswer == nullptr || pAnswer->pMessage == nullptr) {
        AppMessageBox(this, "Unable to add group", nullptr, MB_OK);
        return 0;
    }
    const CVoipSignalingMessageV2& answer = *pAnswer->pMessage;
    // An answer without a result counts as 0. Only 1 means success, so it ends here, and without a
    // message, since 0 has no text.
    const uint32_t uiResult = answer.HasResultV1 ? answer.ResultV1.uiResultCode : 0;
    if (uiResult != 1) {
        if (const uint32_t uiText = GroupAnswerText(uiResult); uiText != 0)
            AppMessageBox(this, LoadTranslatedString(uiText), nullptr, MB_OK);
        return 0;
    }
    if (!answer.HasContactGroupV1)
        return 0;
    const int32_t iNumber = answer.ContactGroupV1.uiSecondNumber;
    CContactListModel& model = m_list.Model();
    // The kernel stored the group before it answered; its header may still
    // be on the way.
    if (model.FindGroup(iNumber) == nullptr)
        UpdateGroup(iNumber, nullptr);
    // Looked up again, because UpdateGroup may just have added the header.
    TItem* pHeader = model.FindGroup(iNumber);
    if (pHeader == nullptr)
        return 0;
    // The parent is opened so that the new header is not hidden in a collapsed group when editing
    // starts.
    if (TItem* pParent = model.GetParentItem(pHeader))
        model.ExpandItem(pParent, true, false);
    // The header has to be selected and focused before StartEditing, as the editor is meant for
    // this row.
    model.SelectItem(pHeader, true);
    model.SetFocusItem(pHeader);
    m_list.Refresh();
    m_list.StartEditing();
    return 0;
}

// wParam points to the contact reference and lParam to the typed text. The text is split into name
// parts according to the contact's kind, and an edit that changes nothing is not sent to the
// kernel.
LRESULT CChildDlgContacts::OnContactEdited(WPARAM wParam, LPARAM lParam)
{
    const auto* pRef = reinterpret_cast<const CContactListCtrl::TContactRef*>(wParam);
    const auto* psText = reinterpret_cast<const std::string*>(lParam);
    TContact contact;
    if (pRef == nullptr || psText == nullptr || !FindContact(pRef->sUserName, static_cast<uint32_t>(pRef->iType), contact))
        return 0;
    TContact edited;
    edited.SetNameFromEditText(*psText, contact.kind);
    // Kept because userName is overwritten below for a phone contact, and the kernel is given the
    // name from before the edit along with the new details.
    const std::string sOldName = contact.userName;
    const bool bNamesDiffer = edited.firstName != contact.firstName || edited.middleName != contact.middleName
        || edited.lastName != contact.lastName;
    if (contact.kind == TContact::kPhone) {
        // A phone contact takes its userName from these parts, so an edit that leaves them all
        // empty is dropped. For other kinds an empty name is accepted and clears the stored one.
        const bool bAny = !edited.firstName.empty() || !edited.middleName.empty() || !edited.lastName.empty()
            || !edited.company.empty();
        if (!bAny || (!bNamesDiffer && edited.company == contact.company))
            return 0;
        contact.firstName = edited.firstName;
        contact.middleName = edited.middleName;
        contact.lastName = edited.lastName;
        contact.company = edited.company;
        // A phone contact is listed under its full name.
        contact.userName = contact.GetFullName();
    } else {
        if (!bNamesDiffer)
            return 0;
        contact.firstName = edited.firstName;
        contact.middleName = edited.middleName;
        contact.lastName = edited.lastName;
        contact.company.clear();
    }
    m_kernel.UpdateContactDetails(sOldName, contact);
    return 0;
}

LRESULT CChildDlgContacts::OnGroupRenamed(WPARAM wParam, LPARAM lParam)
{
    const auto* piGroup = reinterpret_cast<const int32_t*>(wParam);
    const auto* psName = reinterpret_cast<const std::string*>(lParam);
    TContactGroup group;
    // The comparison is exact, so a change of case alone is still sent.
    if (piGroup == nullptr || psName == nullptr || !m_kernel.GetContactGroupStore().Find(*piGroup, group)
        || group.name == *psName)
        return 0;
    group.name = *psName;
    m_kernel.ModifyContactGroup(group);
    return 0;
}

LRESULT CChildDlgContacts::OnContactDropped(WPARAM wParam, LPARAM lParam)
{
    const auto* pRef = reinterpret_cast<const CContactListCtrl::TContactRef*>(wParam);
    const auto* piTarget = reinterpret_cast<const int32_t*>(lParam);
    TContact contact;
    if (pRef == nullptr || piTarget == nullptr || !FindContact(pRef->sUserName, static_cast<uint32_t>(pRef->iType), contact))
        return 0;
    // The mask is replaced, not extended: dropped on group 3, the contact has mask 8 and leaves
    // its former groups.
    contact.groupMask = GroupMaskOf(*piTarget);
    m_kernel.ChangeContactGroup(contact);
    return 0;
}

LRESULT CChildDlgContacts::OnGroupDropped(WPARAM wParam, LPARAM lParam)
{
    const auto* piGroup = reinterpret_cast<const int32_t*>(wParam);
    const auto* piTarget = reinterpret_cast<const int32_t*>(lParam);
    TContactGroup group;
    if (piGroup == nullptr || piTarget == nullptr || !m_kernel.GetContactGroupStore().Find(*piGroup, group))
        return 0;
    // Only the parent changes; the group's other fields go back to the kernel as the store gave
    // them.
    group.parentNumber = *piTarget;
    m_kernel.ModifyContactGroup(group);
    return 0;
}

} // namespace Zeq::Ng

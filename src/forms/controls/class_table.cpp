// The tag table: every control class by tag code. Markup tags are matched in this order, the
// first class whose tag is a prefix of the tag text wins ("TEXTAREA" reads as TEXT); FRAME comes
// before F, which takes every other tag beginning with F.
#include <cstddef>

#include "forms/control.h"
#include "forms/control_class.h"

extern const ControlClass noClass;
extern const ControlClass checkClass, textClass, listClass, radioClass, linkClass, buttonClass, submitClass;
extern const ControlClass editGridClass, bridgeClass, sliderClass, spinClass, imageClass, hiddenClass;
extern const ControlClass scriptClass, labelClass, ruleClass, polyClass, passwordClass, dateClass;
extern const ControlClass lookupClass, signatureClass, readOnlyClass, multilineClass, queryClass;
extern const ControlClass messageClass, cancelClass, calcClass, frameClass, fontTagClass, titleClass;

// ORDER TAG CODE: row n is the class of tag code n.
static const ControlClass* const classTable[] = {
    &noClass,        &checkClass,     &textClass,      &listClass,     &radioClass,     &linkClass,
    &buttonClass,    &submitClass,    &editGridClass,  &bridgeClass,   &sliderClass,    &spinClass,
    &imageClass,     &hiddenClass,    &scriptClass,    &labelClass,    &ruleClass,      &polyClass,
    &passwordClass,  &dateClass,      &lookupClass,    &signatureClass, &readOnlyClass, &multilineClass,
    &queryClass,     &messageClass,   &cancelClass,    &calcClass,     &frameClass,     &fontTagClass,
    &titleClass,
};
constexpr int kClassCount = (int)(sizeof classTable / sizeof classTable[0]);

const ControlClass* const* ControlClasses() { return classTable; }
int ControlClassCount() { return kClassCount; }

const ControlClass& ClassOfTag(int tagCode)
{
    if (tagCode < 0 || tagCode >= kClassCount) return noClass;
    return *classTable[tagCode];
}

const ControlClass& ClassOf(const Control* c) { return c && c->cls ? *c->cls : noClass; }

// Text fields are told apart by subtype; SUBMIT and CANCEL too. For every other type the subtype
// is state of the control (CHECK's Checked, HR's Thickness) and the first class of the type wins.
const ControlClass& ClassOfType(int type, int subtype)
{
    type &= 0xFF;
    const ControlClass* first = nullptr;
    for (int i = 1; i < kClassCount; i++) {
        const ControlClass* k = classTable[i];
        if (k->type != type) continue;
        if (k->subtype == subtype) return *k;
        if (!first) first = k;
    }
    if (first && !(first->flags & kClassTextFamily)) return *first;
    return noClass;
}

static inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

const ControlClass* ClassForTagText(const char* afterLt, const char* end)
{
    size_t available = end > afterLt ? (size_t)(end - afterLt) : 0;
    for (int i = 1; i < kClassCount; i++) {
        const char* name = classTable[i]->tag;
        if (!name || !name[0] || available == 0 || Upper(afterLt[0]) != name[0]) continue;
        size_t k = 0;
        while (name[k] && k < available && Upper(afterLt[k]) == name[k]) k++;
        if (!name[k]) return classTable[i];
    }
    return nullptr;
}

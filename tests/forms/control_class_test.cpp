// The control class table checked as data: every tag reaches its class, rows stand at their tag
// codes, names are unique, every class that can hold the focus answers keys and draws, and the
// type and subtype a control is created with lead back to the same class.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "forms/control.h"
#include "forms/control_class.h"
#include "forms/markup.h"
#include "forms/styles.h"

namespace {

TEST(ControlClasses, EveryTagReachesItsClassAndRowsStandAtTheirCodes)
{
    const ControlClass* const* table = ControlClasses();
    int count = ControlClassCount();
    ASSERT_EQ(count, (int)kTagCount);
    std::set<std::string> names;
    for (int i = 0; i < count; i++) {
        const ControlClass& k = *table[i];
        SCOPED_TRACE(k.tag);
        EXPECT_EQ(k.tagCode, i);
        EXPECT_EQ(&ClassOfTag(i), &k);
        if (i == kTagNone) continue;
        ASSERT_TRUE(k.tag && k.tag[0]);
        EXPECT_TRUE(names.insert(k.tag).second) << "tag named twice";
        // The tag alone, and followed by attributes, finds this class: no earlier row takes it.
        std::string text = k.tag;
        EXPECT_EQ(LookupTag(text.data(), text.data() + text.size()), i);
        text += " NAME='x'>";
        EXPECT_EQ(LookupTag(text.data(), text.data() + text.size()), i);
        EXPECT_NE(k.type, 0);
        EXPECT_EQ(&ClassOfType(k.type, k.subtype), &k) << "type and subtype lead to another class";
        EXPECT_NE(k.properties, nullptr);
    }
}

TEST(ControlClasses, FocusableClassesAnswerKeysAndDraw)
{
    for (int i = 1; i < ControlClassCount(); i++) {
        const ControlClass& k = ClassOfTag(i);
        SCOPED_TRACE(k.tag);
        bool focusable = k.focus == kFocusStop || k.canFocus;
        if (focusable && !(k.flags & kClassHiddenField)) {
            EXPECT_NE(k.key, nullptr) << "focusable class without a key handler";
            EXPECT_NE(k.paint, nullptr) << "focusable class that draws nothing";
        }
        if (k.capabilities & kCapFocus) {
            EXPECT_TRUE(focusable) << "raises focus events but never takes the focus";
        }
        if (k.flags & (kClassEditBuffer | kClassOpensPicker)) {
            EXPECT_TRUE(k.flags & kClassTextFamily);
        }
        if (k.flags & kClassPressable) {
            EXPECT_NE(k.release, nullptr) << "held down but never let go";
        }
        if (k.colourLayout == kColoursBlock) {
            EXPECT_GE(k.styleBase, 0);
            EXPECT_LT(k.styleBase + 4, kStyleItemCount);
            EXPECT_GE(k.selBorderItem, kStyleSelBorderText);
            EXPECT_LE(k.selBorderItem, kStyleSelBorderRadio);
        }
    }
}

// Subtypes that are state (CHECK's Checked, HR's Thickness) keep the control in its class;
// subtypes of the text family choose among its classes; an unknown text subtype has none.
TEST(ControlClasses, TypeAndSubtypeLookup)
{
    struct Case {
        const char* id;
        int type, subtype, tagCode;
    } cases[] = {
        {"check-off", kTypeCheck, 0, kTagCheck},      {"check-on", kTypeCheck, 1, kTagCheck},
        {"rule-thick", kTypeRule, 7, kTagRule},       {"submit", kTypeSubmit, kSubmitSubtype, kTagSubmit},
        {"cancel", kTypeSubmit, kCancelSubtype, kTagCancel}, {"text", kTypeText, kFieldPlain, kTagText},
        {"hidden", kTypeText, kFieldHidden, kTagHidden}, {"calc", kTypeText, kFieldCalc, kTagCalc},
        {"text-unknown", kTypeText, 9, kTagNone},     {"type-high-bits", kTypeList | 0x100, 0, kTagList},
        {"no-type", 0, 0, kTagNone},                   {"unknown-type", 99, 0, kTagNone},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassOfType(c.type, c.subtype).tagCode, c.tagCode) << c.id;
}

}  // namespace

// Form objects from scripts: "#name", "#name[n]", "#name.Property", "#name.Method(...)" and their
// "$" forms. The interpreter reaches them through its formRead / formWrite / formMethod hooks,
// which InstallFormObjectHooks sets.
//
// A reference is resolved in this order: "{expr}" is evaluated into the name, ".Property" is split
// off, "[n]" is evaluated (an integer expression) and removed from the name, then the n-th control
// of that name in page order is taken (error 23 "Form Object Not Found" with the name when none).
//
// Properties go through the property tables (forms/properties.h) first. A name the tables leave
// to the class (a special entry, or a name they do not know) goes to the class's getProperty /
// setProperty slots (forms/control_class.h); a method name that is not common to every control
// (setfocus, show, hide, paint) goes to the class's method slot.
//
// How a class handler reads what follows the name in the statement being run:
//
//   // #list.removeitem(i)
//   int32_t i = 0;
//   if (ReadMethodArguments(ctx, "i", &i) < 0) return 0;          // "(" i ")"; error raised
//
//   // #grid.fldwidth(i) = w
//   int32_t i = 0;
//   double w = 0;
//   if (ReadMethodArguments(ctx, "i", &i) < 0) return 0;
//   if (!ReadAssignedNumber(ctx, &w)) return 0;                   // "=" and a number (error 45)
//
//   // #grid.CellFG(r, c) = v, whose missing ")" is error 19 instead of 17
//   if (ReadMethodArgumentsClosedBy(ctx, kErrCommaExpected, "ii", &r, &col) < 0) return 0;
//
// The signature letters are those of GetLBasicParams ("i" integer, "n" real, "s" a ScriptValue
// the caller frees with FreeTemporary, a blank before the optional ones). The same helpers read
// the "(r, c)" of a property read such as "#grid.CellX(r, c)" or "#list.ItemValue$(i)" inside an
// expression: the reader stands just after the reference token in both cases.
#pragma once
#include <cstdint>

#include "script/builtins.h"
#include "script/script_block.h"

struct AppContext;
struct Control;

constexpr int kReferenceCapacity = 1034;
constexpr int kPropertyNameCapacity = 64;

// A reference taken apart.
struct FormReference {
    char name[kReferenceCapacity];          // control name, brackets removed
    int32_t index;                           // [n], 0 without brackets
    char property[kPropertyNameCapacity];    // after ".", without a trailing "$"; "" for none
    int32_t text;                            // the token ends with "$"
};

// Takes a reference token ("#..." ) apart, evaluating "{expr}" and "[n]". Returns 1, or 0 after
// an interpreter error.
int ParseFormReference(AppContext* ctx, const char* token, FormReference* out);
// The control a parsed reference names; null after error 23.
Control* ResolveFormObject(AppContext* ctx, const FormReference& ref);

// The interpreter hooks (ScriptHooks::formRead / formWrite / formMethod).
int ReadFormObject(AppContext* ctx, const char* token, ScriptValue* out, int wantText);
int WriteFormObject(AppContext* ctx, const char* token, const ScriptValue* value);
int CallFormObjectMethod(AppContext* ctx, const char* token);
// Installs the three hooks into the interpreter.
void InstallFormObjectHooks(AppContext* ctx);

// Argument helpers for class handlers (see the examples above). ReadMethodArguments reads "(",
// the arguments by signature and ")" (error 16 without "(", 17 without ")"); returns the number
// of arguments read, or -1 after an error.
int ReadMethodArgumentList(AppContext* ctx, int closeError, const char* signature, void* const* destinations,
                           int count);
template <typename... D>
int ReadMethodArguments(AppContext* ctx, const char* signature, D*... destinations)
{
    void* list[sizeof...(D) + 1] = {(void*)destinations...};
    return ReadMethodArgumentList(ctx, 17, signature, list, (int)sizeof...(D));
}
template <typename... D>
int ReadMethodArgumentsClosedBy(AppContext* ctx, int closeError, const char* signature, D*... destinations)
{
    void* list[sizeof...(D) + 1] = {(void*)destinations...};
    return ReadMethodArgumentList(ctx, closeError, signature, list, (int)sizeof...(D));
}
// Whether "(" follows the reference token, which stays untaken: a class that serves both
// properties and members with arguments tells "#name.Member(...)" from "#name.Property".
int NextIsOpenParen(AppContext* ctx);
// Reads "=" and the value after it: a number, or a text into a temporary the caller frees with
// FreeTemporary. Return 1, or 0 after an error (45 when "=" is missing).
int ReadAssignedNumber(AppContext* ctx, double* out);
int ReadAssignedText(AppContext* ctx, ScriptValue* out);

// Number of a value written to a form object (a text counts by its leading number).
double FormValueNumber(const ScriptValue* value);

// Shows or hides a control; a FRAME takes its members along, and a modal FRAME enters or leaves
// the stack of open frames (error 96 when 16 are open). Hiding the focused control moves the focus
// on. Every visibility change of a frame goes through here, so the stack holds each open frame
// once and never a hidden one. Returns 1, or 0 after an error.
int SetControlVisible(AppContext* ctx, Control* c, int visible);
// Removes a frame from the open-frame stack wherever it sits.
void ForgetOpenFrame(AppContext* ctx, Control* frame);

// Focus to the control as a script asks for it: scrolled into view, focus marks, blur and focus
// events.
void FocusControlFromScript(AppContext* ctx, Control* c);

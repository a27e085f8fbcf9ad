// Events that controls and the form raise into the page's script.
#pragma once

struct AppContext;
struct Control;

enum ControlEvent : int {
    kEventClick = 0,  // Enter or a click on the focused control
    kEventChange,
    kEventFocus,
    kEventBlur,
    kEventRightClick,
};

// Names of the subs an event of the control runs, one per line, into targets. With a Handler
// text these are the "call " targets of its "onclick " or "onchange " clauses; without one the
// sub is the control's Name followed by "_Click", "_Change", "_Focus", "_Blur" or "_RClick".
// Classes without the focus capability (LABEL, SUBMIT, HR, ...) raise none; the change bit
// decides whether a class raises changes. Returns the number of targets.
int ControlEventTargets(AppContext* ctx, Control* c, int event, char* targets, int capacity);

// Raises the event when the page has a script; returns the number of subs that ran.
int RaiseControlEvent(AppContext* ctx, Control* c, int event);
// Raises a form event ("Form_Load", "Form_Paint", ...) when the page has a script.
int RaiseFormEvent(AppContext* ctx, const char* name);
// Moves the focus mark, raising the blur event of the old control and the focus event of the new.
void ChangeFocus(AppContext* ctx, Control* to);

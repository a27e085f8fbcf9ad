// ScriptBlock: interpreter state: the pending error, the program being run, its variables, labels,
// call frames and loop stack, the tokenizer's current token and the hooks through which the
// interpreter reaches the page (print, message boxes, form objects, database fields, files).
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/files_state.h"

struct AppContext;

// Token kinds produced by NextToken.
enum ScriptTokenKind : int32_t {
    TokenNone = 0,
    TokenEndOfLine = 1,     // LF, CR, ':' or a comment; text is a single LF
    TokenDelimiter = 2,     // one of % ( ) * + , - / ; < = > \ ^
    TokenString = 3,        // a double-quoted literal, escapes resolved
    TokenNumber = 4,        // a run starting with a digit, or &H / &B (then its decimal text)
    TokenNumericName = 5,   // identifier not ending with '$'
    TokenStringName = 6,    // identifier ending with '$'
    TokenKeyword = 7,       // keyword by name (embedded scripts) or by two-byte code (stored scripts)
    TokenLabelName = 8,     // identifier starting with '!'
    TokenEndOfText = 9,     // the NUL at the end of the text; id 10
};

// Value types, as getvartype reports them.
enum ScriptValueType : int32_t {
    ValueUnset = 0,
    ValueInt = 1,
    ValueIntArray = 2,
    ValueFloat = 3,
    ValueFloatArray = 4,
    ValueString = 5,
    ValueStringArray = 6,
};

// Storage flag of a value record.
enum ScriptStorage : int32_t {
    StorageShared = 0,      // alias of another record's storage; never freed through this record
    StorageOwned = 1,       // freed with this record
    StoragePersistent = 2,  // a "~" variable; freed at shutdown only
};

struct KeywordEntry {
    char name[16];
    uint16_t id;
    uint16_t kind;  // KeywordKind flags
};

// Everything an array needs, in one heap record that an array value points to: allocated by dim,
// redim, split and whole-array copies, freed with the value that owns it.
struct ScriptArray {
    char** strings = nullptr;      // string-array element buffers (type 6)
    double* reals = nullptr;       // float-array data (type 4)
    int32_t* integers = nullptr;   // integer-array data (type 2)
    int32_t* capacities = nullptr; // string-array element capacities (type 6)
    int32_t count = 0;             // element count
    int32_t dims[4] = {};          // dimension sizes, 0 = not used
};

// A value: the scalar part inline, an array's storage behind one pointer, so that temporaries,
// arguments and variables copy cheaply. A shared value (storage StorageShared) aliases another
// record's text or array and never frees them.
struct ScriptValue {
    int32_t type = ValueUnset;
    int32_t integer = 0;           // integer value
    double real = 0.0;             // float value
    char* text = nullptr;          // string buffer (type 5)
    int32_t capacity = 0;          // string capacity: usable bytes + 1
    int32_t storage = StorageOwned;
    ScriptArray* array = nullptr;  // array storage (types 2, 4, 6), else null
};

// Every temporary, argument and variable carries a value: keep it small enough to copy cheaply.
static_assert(sizeof(ScriptValue) <= 40, "a script value stays compact");

// Element count and dimension k of a value; 0 for a value without array storage.
inline int32_t ArrayCount(const ScriptValue* v) { return v->array ? v->array->count : 0; }
inline int32_t ArrayDim(const ScriptValue* v, int k) { return v->array ? v->array->dims[k] : 0; }

struct ScriptVariable {
    char name[50];
    ScriptValue value;
    uint32_t hash;
    ScriptVariable* next;
    ScriptValue* alias;             // by-reference parameter: the caller's record, else null
};

// The record a variable stands for (its own, or the caller's for a by-reference parameter).
inline ScriptValue* VariableValue(ScriptVariable* v) { return v->alias ? v->alias : &v->value; }

struct LabelSlot {
    char name[50];                  // empty = free slot
    const char* position;           // read position just after the name
    int32_t kind;                   // LabelKind
    uint32_t hash;
};

struct CallFrame {
    const char* returnPosition;     // null: the run that entered the frame returns instead
    const char* returnSource;       // text the return position lies in
    int32_t returnStoredMode;
    ScriptVariable* localsTail;
    ScriptVariable* localsHead;
    ScriptVariable* result;         // function result variable, or null
    int32_t callMode;               // 1: entered from outside the executor
    int32_t loopCount;              // loop-stack entries pushed in this frame
    int32_t ifDepth;
    uint8_t ifFlags[25];            // 1 when the branch at that depth was already executed
    uint32_t serial;                // unique per call (0 at page level): resolved bindings check it
    const LabelSlot* label;         // the sub or function called (null at page level)
    int32_t formalCount;            // its parameters: the first locals of the frame
};

struct LoopEntry {
    ScriptValue* variable;
    double limitReal;
    double stepReal;
    int32_t limitInt;
    int32_t stepInt;
    int32_t reserved[2];
    const char* position;           // read position to jump back to
    int32_t kind;                   // 1 for, 2 while
};

struct ScriptToken {
    char text[1034];
    int32_t kind = TokenNone;
    int32_t id = 0;
    const KeywordEntry* entry = nullptr;
    int32_t length = 0;             // length of text
    uint32_t hash = 0;              // name hash (names only)
    int32_t integer = 0;            // value of a number as C atol reads it
    int32_t hasPoint = 0;           // a number containing '.'
    // Where this token was read: a read at from or begin (after a push back) yields it again
    // without decoding.
    const char* from = nullptr;
    const char* begin = nullptr;
    const char* next = nullptr;
    const char* lineAfter = nullptr;
    int32_t mode = 0;
};

// Hooks through which the interpreter reaches other subsystems. A null hook uses the built-in
// default described beside it; the forms, data and storage code install their own at start-up.
struct ScriptHooks {
    // print: one piece of page text; endOfLine 1 after the line end was appended.
    // Default: appends to ScriptBlock::printBuffer.
    void (*printText)(AppContext* ctx, const char* text, int length, int endOfLine) = nullptr;
    // Shows an interpreter error in the modal "Message" box. Default: the text is kept in
    // ScriptBlock::shownError only.
    void (*showError)(AppContext* ctx, const char* text) = nullptr;
    // Reads a whole file of the bundle into a malloc'ed, NUL-terminated buffer; returns its size or
    // -1 when absent. Default: the open bundle store.
    int (*readBundleFile)(AppContext* ctx, const char* name, char** data) = nullptr;
    // Form objects: the token text (starting with '#'); read into out (wantText 1: a string);
    // write from value; method call statement (the hook reads its arguments from the tokenizer).
    // Each returns 1, or 0 after raising an interpreter error. Default: error 23.
    int (*formRead)(AppContext* ctx, const char* reference, ScriptValue* out, int wantText) = nullptr;
    int (*formWrite)(AppContext* ctx, const char* reference, const ScriptValue* value) = nullptr;
    int (*formMethod)(AppContext* ctx, const char* reference) = nullptr;
    // Database field operand "@x..."; returns 1, or 0 after raising an error. Default: error 43.
    int (*databaseField)(AppContext* ctx, const char* reference, ScriptValue* out, int wantText) = nullptr;
    // Navigation statements. loadUrl/submit/jplay return 1 when the page was left (the run then
    // returns 2). showMenu returns 1 when the menu opened (the run suspends and returns 3).
    // Defaults: loadUrl records the URL in lastUrl and returns 1; submit and jplay return 1;
    // showMenu returns 0; hideMenu clears the selection.
    int (*loadUrl)(AppContext* ctx, const char* url) = nullptr;
    int (*submit)(AppContext* ctx) = nullptr;
    int (*jplay)(AppContext* ctx) = nullptr;
    int (*showMenu)(AppContext* ctx, int keep, int x, int y, int up) = nullptr;
    void (*hideMenu)(AppContext* ctx) = nullptr;
    // Whether a user is logged on (loadurl needs it). Default: the loggedOn field below.
    int (*isLoggedOn)(AppContext* ctx) = nullptr;
    // pprint / fprint output; return 1, or 0 after raising an error. Default: discards / error 52.
    int (*serialWrite)(AppContext* ctx, const char* text, int length) = nullptr;
    int (*fileWrite)(AppContext* ctx, int slot, const char* text, int length) = nullptr;
    // getevent: waits for a key press (with flags bit 4 also a pointer press) without dispatching
    // it; first receives the key or the x position, second the y position; returns 1, or 0 when
    // nothing can arrive. The X11 host installs it. Default: returns 0 at once (headless).
    int (*waitForInput)(AppContext* ctx, int flags, int* first, int* second) = nullptr;
    // Shows a new window title (setosvar "*TITLE"). The runtime installs it. Default: the title
    // is only recorded with the page.
    void (*setWindowTitle)(AppContext* ctx, const char* text) = nullptr;
    // Host commands of os_exec (wait -1: run to the end and store the exit status; returns 0
    // when the shell cannot start) and the waits of sleep. Defaults: the host shell and a real
    // sleep; the script fuzzer installs stubs so that no input can start processes or stall it.
    int (*runCommand)(AppContext* ctx, const char* command, int wait, int32_t* exitStatus) = nullptr;
    void (*sleepMs)(AppContext* ctx, int32_t milliseconds) = nullptr;
    // Monotonic milliseconds that pace the script timer. Default: the host's steady clock; tests
    // install a fake clock.
    int64_t (*monotonicMs)(AppContext* ctx) = nullptr;
};

// Settings that scripts change through OS variables (setosvar) and other parts of the runtime
// read: the synchronisation (device description, compression threshold), the input dispatch
// (right-pointer events) and getosvar$ (the command line, recorded by the program entry).
struct ScriptOsSettings {
    char commandLine[512] = {};
    char deviceInfo[256] = {};          // "*DEVINFO4SYNC", sent with the synchronisation logon
    int32_t compressMinSize = 0;        // "*COMPRESSMINSIZE": uploads larger than this are compressed; 0 off
    int32_t rightPointerEvents = 0;     // "*NEEDRMOUSEEVENTS"
};

// The script timer (settimer): the sub it runs and when it ran last.
struct ScriptTimer {
    char handler[41] = {};      // sub name, first 40 characters
    int64_t lastRun = 0;        // monotonic ms of the last run, or of the settimer call
    int32_t running = 0;        // the handler is running (the service never nests it)
};

constexpr int kScriptLabelSlots = 200;
constexpr int kScriptFrames = 25;
constexpr int kScriptLoops = 26;
constexpr int kScriptMessageSize = 265;
constexpr int kScriptIdMapSize = 310;

constexpr int kScriptFamilySlots = 24;

// Per-offset cache of decoded tokens of the page script (see tokenizer.cpp).
struct TokenCacheEntry;
// A builtin's table row and the family table it belongs to (see builtins.h).
struct ScriptBuiltinRow;
struct ScriptBuiltinFamily;

struct ScriptBlock {
    int32_t scriptError = 0;            // pending interpreter error code; 0 = none
    char* scriptErrorText = nullptr;    // custom message of the pending error (265 bytes), shown instead of the table text
    int32_t timerInterval = 0;          // script timer interval in ms; 0 = inactive
    ScriptTimer timer;
    ScriptOsSettings osSettings;

    int32_t initialised = 0;
    ScriptHooks hooks;

    // Source being read.
    const char* script = nullptr;       // the page script (NUL-terminated, owned by the page)
    int32_t scriptLength = 0;
    // The last script read from a bundle file and its size: a stored keyword code may hold a NUL
    // as its second byte (id 256), so that text is not measured with strlen.
    const char* storedText = nullptr;
    int32_t storedSize = 0;
    int32_t storedMode = 0;             // keyword mode of the text being read: 1 by two-byte code only
    int32_t pageStoredMode = 0;         // keyword mode of the page script
    const char* sourceStart = nullptr;  // start of the text being read (page script, execcode text, ...)
    const char* position = nullptr;     // read position
    const char* tokenStart = nullptr;   // start of the current token (push back)
    const char* lineStart = nullptr;    // start of the current line
    ScriptToken token;

    // Token cache of the page script: one slot per byte offset, filled on first read.
    TokenCacheEntry* tokenCache = nullptr;
    const char* tokenCacheScript = nullptr;
    int32_t tokenCacheLength = 0;
    int32_t tokenCacheStored = 0;           // keyword mode the cache was built in

    // Keyword indexes.
    int16_t idMap[kScriptIdMapSize] = {};   // id -> table index + 1; 0 = none
    int16_t letterFirst[28] = {};           // first entry for a..z and '{'
    int16_t letterEnd[28] = {};

    // Labels and event-handler presence flags.
    LabelSlot labels[kScriptLabelSlots] = {};
    uint8_t formEventPresent[7] = {};       // Form_KeyPress, _MouseClick, _RMouseClick, _MouseUp, _RMouseUp, _MouseMove, _Paint

    // Variables.
    ScriptVariable** pageTable = nullptr;   // hash table of page variables
    int32_t pageTableSize = 0;
    int32_t pageCount = 0;
    ScriptVariable* persistent = nullptr;   // "~" variables
    int32_t defaultType = ValueFloat;       // default numeric type
    int32_t explicitOnly = 0;               // option bit 2: no implicit creation

    // Frames and loops.
    CallFrame frames[kScriptFrames] = {};
    int32_t frameTop = 0;                   // 0 = page level
    LoopEntry loops[kScriptLoops] = {};
    int32_t loopDepth = 0;
    ScriptVariable* returnedResult = nullptr; // result of the function that just returned
    int32_t functionCallDepth = 0;          // functions called from expressions that are running
    int32_t runDepth = 0;                   // nested RunScript calls
    int32_t expressionDepth = 0;            // nesting of the evaluator
    const char* resumePosition = nullptr;   // continuation after showmenu / message box
    int32_t stopRun = 0;                    // a statement ended the whole run: its RunScript result + 1
    ScriptValue* builtinResult = nullptr;   // result buffer of the string builtin being called
    struct PresetArguments* presetArguments = nullptr;  // arguments evaluated before the call

    // Error reporting.
    char debugLocation[kScriptMessageSize] = {};
    char deviceErrorText[kScriptMessageSize] = {};
    char shownError[600] = {};              // last error text shown (default showError hook)
    int32_t errorLine = 0;                  // 1-based line of the last error in the text being read
    int32_t errorShownCount = 0;

    // Limits and settings.
    int64_t stepLimit = 0;                  // statements per run before error 44; 0 = unlimited
    int64_t steps = 0;
    uint32_t scrambleKey = 0x4C756D6Fu;     // XOR key of scrambled stored scripts

    // Default hook state.
    char* printBuffer = nullptr;            // output of print (default printText hook)
    int32_t printLength = 0;
    int32_t printCapacity = 0;
    int32_t loggedOn = 1;
    char lastUrl[1024] = {};
    int32_t menuSelection = -1;

    // Runaway scripts: the executor asks this hook every few thousand statements whether the user
    // wants the program to end (F12, window closed); 1 ends the run. Installed by the event pump;
    // null = never asked.
    int (*quitRequestPending)(AppContext* ctx) = nullptr;
    int32_t quitPollCountdown = 0;

    // Code of the page script resolved on first execution (resolved_code.cpp). A binding of a name
    // to a variable holds while bindingEpoch and the frame's serial are those it was made under.
    struct ResolvedCode* resolved = nullptr;
    struct ResolvedCode* retiredResolved = nullptr;  // freed when resolvedInUse drops to 0
    int32_t resolvedInUse = 0;
    uint32_t bindingEpoch = 1;              // changes whenever a variable is created or freed
    uint32_t lastFrameSerial = 0;           // serial given to the latest call frame
    int32_t quietTokens = 0;                // tokenizer errors are noted, not raised (reading ahead)
    int32_t quietTokenFailed = 0;
    ScriptVariable* spareVariables = nullptr;  // records of returned calls' locals, reused
    int32_t spareCount = 0;

    // Builtin registry, set up once and read by every builtin call: the row handling each keyword
    // id, and the families registered (the interpreter's own at its table set-up, those of the
    // upper folders at start-up).
    const ScriptBuiltinRow* builtinRows[kScriptIdMapSize] = {};
    const ScriptBuiltinFamily* builtinFamilies[kScriptFamilySlots] = {};
    int32_t builtinFamilyCount = 0;

    FilesState files;                       // file slots and XML parsers of the file builtins
};

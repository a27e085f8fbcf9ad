// Resolving the page script on first execution. The resolver reads a numeric expression with the
// same grammar as the evaluator (expression.cpp) and builds a tree of nodes; evaluating the tree
// repeats exactly what the evaluator does on the tokens: the same operand types (a literal takes
// the type of the operand it is read into), the same nesting count for error 92, the same errors
// in the same order. Whatever the resolver does not cover (strings, builtins, form objects,
// database fields, "~" names, calls with string parameters, syntax errors) keeps its token path.
#include "script/resolved_code.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "script/builtins.h"
#include "script/executor.h"
#include "script/keyword_table.h"
#include "script/labels.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"

namespace {

constexpr int kMaxResolvedNesting = 60;   // deeper expressions keep the token path
constexpr int kMaxResolvedArguments = 5;  // as many as array indices

enum NodeKind : uint8_t {
    NodeNumber,      // literal: integer (as C atol reads it) and real (atof)
    NodeVariable,    // numeric name
    NodeIndexed,     // name(list): array element, or a call of a function
    NodeParen,       // ( expression )
    NodeSign,        // + or - before a primary
    NodeArithmetic,  // + - * / \ %
    NodePower,       // ^ (right operand nests)
    NodeCompare,     // = < > <= >= <>
    NodeLogical,     // and / or
    NodeBuiltin,     // builtin function with a numeric result, its arguments evaluated first
    NodeTextCompare, // string = < > <= >= <> string: integer 1/0
    // String nodes, evaluated into a string temporary:
    NodeText,        // literal
    NodeTextVariable,// string name
    NodeTextElement, // name$(list): element or character
    NodeTextBuiltin, // builtin function with a string result
    NodeConcat,      // string + string
};

constexpr int kMaxBuiltinArguments = 4;   // the longest signature of the families resolved

struct Node {
    NodeKind kind;
    char op;
    int16_t count;            // NodeIndexed: number of items in the list
    int32_t left = -1;        // first operand, or the only one
    int32_t right = -1;
    int32_t integer = 0;      // NodeNumber
    int32_t hasPoint = 0;
    double real = 0;
    int32_t name = -1;        // index into ResolvedExpr::names
    uint32_t hash = 0;
    int32_t list = -1;        // NodeIndexed: first entry of ResolvedExpr::lists
    NameBinding binding = {};
    const LabelSlot* label = nullptr;    // NodeIndexed: the function it may call
    const char* labelPosition = nullptr; // the label's position when resolved
    const ScriptBuiltinRow* row = nullptr; // NodeBuiltin, NodeTextBuiltin
};

}  // namespace

struct ResolvedExpr {
    std::vector<Node> nodes;
    std::vector<int32_t> lists;     // item roots of indexed names and builtin arguments
    std::vector<char> letters;      // per list item: the builtin's signature letter (0 for an index)
    std::vector<std::string> names;
    int32_t root = -1;
    const char* end = nullptr;      // read position after the expression (its lookahead token)
    int32_t nesting = 0;            // deepest nesting of parentheses, signs and powers
    bool hasCalls = false;          // may call a function
    bool counted = true;            // this evaluation keeps the nesting count (see EvalTop)
    int32_t active = 0;             // evaluations of this tree under way
    bool isText = false;            // a string expression (resolved for a string context)
};

struct SkipRecord {
    const char* end;
    const char* tokenStart;
    int32_t id;
    int32_t kind;
};

// Marks a position whose code has no resolved form.
static ResolvedExpr* const kNoExpr = reinterpret_cast<ResolvedExpr*>(uintptr_t(1));
static ResolvedStatement* const kNoStatement = reinterpret_cast<ResolvedStatement*>(uintptr_t(1));

struct ResolvedCode {
    ResolvedCode* retired = nullptr;   // next code freed once no evaluation uses it
    const char* script = nullptr;
    int32_t length = 0;
    int32_t storedMode = 0;
    std::vector<ResolvedExpr*> exprAt;          // per byte offset
    std::vector<ResolvedStatement*> statementAt;
    std::vector<ResolvedExpr*> ownedExprs;
    std::vector<ResolvedStatement*> ownedStatements;
    std::vector<std::string> statementNames;
    std::vector<int32_t> skipAt;            // per byte offset: 1 + index into skips, 0 = none
    std::vector<SkipRecord> skips;
    CallFormals formals[kScriptLabelSlots] = {};
};

static ScriptVariable* Bound(AppContext* ctx, NameBinding& b, const char* name, uint32_t hash);

static void DeleteCode(ResolvedCode* code)
{
    for (ResolvedExpr* e : code->ownedExprs) delete e;
    for (ResolvedStatement* st : code->ownedStatements) {
        free((void*)st->name);
        delete st;
    }
    for (CallFormals& f : code->formals) free(f.items);
    delete code;
}

void FreeResolvedCode(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ResolvedCode* code = s.resolved;
    s.resolved = nullptr;
    if (!code) return;
    if (s.resolvedInUse > 0) {
        // A page loaded from inside a resolved statement: its records stay until it has ended.
        code->retired = s.retiredResolved;
        s.retiredResolved = code;
        return;
    }
    DeleteCode(code);
}

void FreeRetiredResolved(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    while (s.retiredResolved) {
        ResolvedCode* next = s.retiredResolved->retired;
        DeleteCode(s.retiredResolved);
        s.retiredResolved = next;
    }
}

int ResolvedCopiesArray(AppContext* ctx, ResolvedStatement* st)
{
    ResolvedExpr* e = st->value;
    Node& n = e->nodes[(size_t)e->root];
    if (n.kind != NodeVariable) return 0;
    ScriptVariable* v = Bound(ctx, n.binding, e->names[(size_t)n.name].c_str(), n.hash);
    const ScriptValue* value = v ? VariableValue(v) : nullptr;
    return value && (value->type == ValueIntArray || value->type == ValueFloatArray);
}

// The resolved code of the page script, created on first use.
static ResolvedCode* CodeOfScript(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (!s.script) return nullptr;
    ResolvedCode* code = s.resolved;
    if (code && (code->script != s.script || code->length != s.scriptLength || code->storedMode != s.pageStoredMode)) {
        FreeResolvedCode(ctx);
        code = nullptr;
    }
    if (!code) {
        code = new (std::nothrow) ResolvedCode();
        if (!code) return nullptr;
        code->script = s.script;
        code->length = s.scriptLength;
        code->storedMode = s.pageStoredMode;
        code->exprAt.assign((size_t)s.scriptLength + 1, nullptr);
        code->statementAt.assign((size_t)s.scriptLength + 1, nullptr);
        code->skipAt.assign((size_t)s.scriptLength + 1, 0);
        s.resolved = code;
    }
    return code;
}

// The resolved code when the read position p is in the page script, read in its own keyword mode.
static ResolvedCode* CodeFor(AppContext* ctx, const char* p)
{
    ScriptBlock& s = ctx->script;
    if (!s.script || s.sourceStart != s.script || s.storedMode != s.pageStoredMode || p < s.script ||
        p > s.script + s.scriptLength)
        return nullptr;
    return CodeOfScript(ctx);
}

CallFormals* FormalsSlot(AppContext* ctx, const LabelSlot* label)
{
    ScriptBlock& s = ctx->script;
    if (!s.script || label->position < s.script || label->position > s.script + s.scriptLength) return nullptr;
    ResolvedCode* code = CodeOfScript(ctx);
    if (!code) return nullptr;
    return &code->formals[label - s.labels];
}

// Resolving ------------------------------------------------------------------------------------

namespace {

struct Resolver {
    AppContext* ctx;
    ResolvedExpr* e;
    int nesting = 0;
    bool failed = false;

    ScriptBlock& S() { return ctx->script; }
    ScriptToken& T() { return ctx->script.token; }
    void Next()
    {
        NextToken(ctx);
        if (S().quietTokenFailed || S().scriptError) failed = true;
    }
    bool Delim(char c) { return T().kind == TokenDelimiter && T().text[0] == c; }
    int32_t Add(const Node& n)
    {
        e->nodes.push_back(n);
        return (int32_t)e->nodes.size() - 1;
    }
    int32_t Binary(NodeKind kind, char op, int32_t left, int32_t right)
    {
        Node n{};
        n.kind = kind;
        n.op = op;
        n.left = left;
        n.right = right;
        return Add(n);
    }
    bool Enter()
    {
        if (++nesting > kMaxResolvedNesting) failed = true;
        if (nesting > e->nesting) e->nesting = nesting;
        return !failed;
    }

    int32_t Logical();

    // The comparison operator starting with c ('l' <=, 'g' >=, 'n' <>), its second character
    // read; 0 when c starts none.
    char ComparisonOperator(char c)
    {
        if (c != '<' && c != '>' && c != '=') {
            failed = true;
            return 0;
        }
        const char*& p = S().position;
        if (c == '<' && *p == '=') {
            p++;
            return 'l';
        }
        if (c == '<' && *p == '>') {
            p++;
            return 'n';
        }
        if (c == '>' && *p == '=') {
            p++;
            return 'g';
        }
        return c;
    }

    bool PlainName(const ScriptToken& t)
    {
        char first = t.text[0];
        return first != '#' && first != '@' && first != '~' && !strchr(t.text, '{') && !strchr(t.text, '[');
    }

    // Records the name of the current token in n; true when "(" follows it (read), false when
    // not (the token after it left unread) or after a failure.
    bool NameNode(Node& n)
    {
        ScriptToken& t = T();
        n.name = (int32_t)e->names.size();
        e->names.emplace_back(t.text, (size_t)t.length);
        n.hash = t.hash;
        Next();
        if (failed) return false;
        if (Delim('(')) return true;
        PushBackToken(ctx);
        return false;
    }

    // The current token starts a string operand that has a resolved form.
    bool TextStart()
    {
        ScriptToken& t = T();
        if (t.kind == TokenString) return true;
        if (t.kind == TokenStringName) return PlainName(t);
        return t.kind == TokenKeyword && t.entry && (t.entry->kind & KindFunction) && (t.entry->kind & KindStringResult);
    }

    // Index items up to ")": the current token is "(".
    bool IndexList(Node& n)
    {
        std::vector<int32_t> items;
        for (;;) {
            if (items.size() >= 5) {
                failed = true;
                return false;
            }
            int32_t item = Logical();
            if (failed) return false;
            items.push_back(item);
            Next();
            if (failed) return false;
            if (Delim(',')) continue;
            if (Delim(')')) break;
            failed = true;
            return false;
        }
        n.count = (int16_t)items.size();
        n.list = (int32_t)e->lists.size();
        e->lists.insert(e->lists.end(), items.begin(), items.end());
        e->letters.insert(e->letters.end(), items.size(), 0);
        return true;
    }

    // The arguments of a call of label, read by its formal list: a numeric parameter takes an
    // expression (an array named alone goes by reference), a string parameter a string expression
    // passed by value (a bare string name, passed by reference, keeps the token path). The current
    // token is "(".
    bool CallArguments(Node& n, const LabelSlot* label)
    {
        const CallFormals* formals = FormalsOf(ctx, label, 1);
        if (S().scriptError || !formals || formals->count == 0 ||
            formals->count > kMaxResolvedArguments) {
            failed = true;
            return false;
        }
        std::vector<int32_t> items;
        std::vector<char> letters;
        for (;;) {
            if ((int)items.size() >= formals->count) {
                failed = true;
                return false;
            }
            int32_t item = -1;
            if (formals->items[items.size()].isString) {
                if (!ArgumentIsExpression(S().position)) {
                    failed = true;
                    return false;
                }
                Next();
                if (failed || !TextStart() || !Enter()) {
                    failed = true;
                    return false;
                }
                item = TextChain();
                nesting--;
                letters.push_back('s');
            } else {
                item = Logical();
                letters.push_back('n');
            }
            if (failed) return false;
            items.push_back(item);
            Next();
            if (failed) return false;
            if (Delim(',')) continue;
            if (Delim(')')) break;
            failed = true;
            return false;
        }
        if ((int)items.size() != formals->count) {
            failed = true;
            return false;
        }
        n.count = (int16_t)items.size();
        n.list = (int32_t)e->lists.size();
        e->lists.insert(e->lists.end(), items.begin(), items.end());
        e->letters.insert(e->letters.end(), letters.begin(), letters.end());
        n.label = label;
        n.labelPosition = label->position;
        e->hasCalls = true;
        return true;
    }

    // A builtin of the string or number families whose arguments are all expressions: they are
    // evaluated first and handed to it. The current token is the builtin's keyword.
    int32_t Builtin(NodeKind kind)
    {
        ScriptToken& t = T();
        const ScriptBuiltinRow* row = FindBuiltinRow(ctx, t.id);
        int required = 0, total = 0;
        auto inFamily = [row](const ScriptBuiltinFamily& f) {
            return row >= f.rows.data() && row < f.rows.data() + f.rows.size();
        };
        if (!row || !(inFamily(StringBuiltins) || inFamily(NumberDateBuiltins)) ||
            !SignatureTakesPresets(row->signature, &required, &total) || total > kMaxBuiltinArguments ||
            (strchr(row->signature, 'l') && !row->stringFn)) {
            failed = true;
            return -1;
        }
        Node n{};
        n.kind = kind;
        n.row = row;
        Next();
        if (failed || !Delim('(')) {
            failed = true;
            return -1;
        }
        std::vector<int32_t> items;
        std::vector<char> letters;
        if (required == 0) {
            Next();
            if (failed) return -1;
            if (!Delim(')')) PushBackToken(ctx);
        }
        if (required > 0 || !Delim(')')) {
            for (const char* p = row->signature; *p; p++) {
                if (*p == ' ') continue;
                int32_t item = -1;
                if (*p == 's' || *p == 'l') {
                    Next();
                    if (failed || !TextStart() || !Enter()) {
                        failed = true;
                        return -1;
                    }
                    item = TextChain();
                    nesting--;
                } else {
                    item = Logical();
                }
                if (failed) return -1;
                items.push_back(item);
                letters.push_back(*p);
                Next();
                if (failed) return -1;
                if (Delim(',') && (int)items.size() < total) continue;
                if (Delim(')') && (int)items.size() >= required) break;
                failed = true;
                return -1;
            }
        }
        n.count = (int16_t)items.size();
        n.list = (int32_t)e->lists.size();
        e->lists.insert(e->lists.end(), items.begin(), items.end());
        e->letters.insert(e->letters.end(), letters.begin(), letters.end());
        return Add(n);
    }

    // One string operand; the current token is its first token.
    int32_t TextTerm()
    {
        ScriptToken& t = T();
        if (t.kind == TokenString) {
            Node n{};
            n.kind = NodeText;
            n.name = (int32_t)e->names.size();
            e->names.emplace_back(t.text, (size_t)t.length);
            return Add(n);
        }
        if (t.kind == TokenKeyword) return Builtin(NodeTextBuiltin);
        if (t.kind != TokenStringName || !PlainName(t)) {
            failed = true;
            return -1;
        }
        Node n{};
        if (!NameNode(n)) {
            n.kind = NodeTextVariable;
            return failed ? -1 : Add(n);
        }
        // name$( calls the function of that name when no variable has the name.
        n.kind = NodeTextElement;
        const LabelSlot* label = FindLabel(ctx, e->names[(size_t)n.name].c_str());
        if (label && (label->kind & LabelFunctionBit)) {
            if (!CallArguments(n, label)) return -1;
        } else if (!IndexList(n)) {
            return -1;
        }
        return Add(n);
    }

    // String operands joined by "+"; the current token is the first one's first token. The token
    // after it is left unread. Any other operator on strings keeps the token path.
    int32_t TextChain()
    {
        int32_t left = TextTerm();
        while (!failed) {
            Next();
            if (failed) return -1;
            ScriptToken& t = T();
            char c = t.text[0];
            if (t.kind == TokenDelimiter && c == '+' && *S().position != '+') {
                Next();
                if (failed) return -1;
                int32_t right = TextTerm();
                if (failed) return -1;
                left = Binary(NodeConcat, '+', left, right);
                continue;
            }
            if (t.kind == TokenDelimiter && strchr("+-*/\\%^", c)) {
                failed = true;
                return -1;
            }
            PushBackToken(ctx);
            return left;
        }
        return -1;
    }

    // The current token is the first token of the atom.
    int32_t Atom()
    {
        ScriptToken& t = T();
        if (t.kind == TokenNumber) {
            Node n{};
            n.kind = NodeNumber;
            n.integer = t.integer;
            n.hasPoint = t.hasPoint;
            n.real = atof(t.text);
            return Add(n);
        }
        if (t.kind == TokenKeyword && t.entry && (t.entry->kind & KindFunction) && !(t.entry->kind & KindStringResult))
            return Builtin(NodeBuiltin);
        if (t.kind != TokenNumericName) {
            failed = true;
            return -1;
        }
        if (!PlainName(t)) {
            failed = true;
            return -1;
        }
        Node n{};
        if (!NameNode(n)) {
            n.kind = NodeVariable;
            return failed ? -1 : Add(n);
        }
        n.kind = NodeIndexed;
        // A function of that name may be called instead (when no variable has the name); only a
        // numeric result is resolved here.
        const LabelSlot* label = FindLabel(ctx, e->names[(size_t)n.name].c_str());
        if (label && (label->kind & LabelFunctionBit)) {
            if (label->kind == LabelFunctionS || IsStringName(label->name)) {
                failed = true;
                return -1;
            }
            if (!CallArguments(n, label)) return -1;
            return Add(n);
        }
        if (!IndexList(n)) return -1;
        return Add(n);
    }

    int32_t Primary()
    {
        if (!Delim('(')) return Atom();
        if (!Enter()) return -1;
        int32_t inner = Logical();
        if (failed) return -1;
        Next();
        if (failed || !Delim(')')) {
            failed = true;
            return -1;
        }
        nesting--;
        Node n{};
        n.kind = NodeParen;
        n.left = inner;
        return Add(n);
    }

    int32_t Unary()
    {
        Next();
        if (failed) return -1;
        ScriptToken& t = T();
        if (t.kind == TokenDelimiter && (t.text[0] == '-' || t.text[0] == '+')) {
            char sign = t.text[0];
            if (*S().position == sign || !Enter()) {
                failed = true;
                return -1;
            }
            Next();
            if (failed) return -1;
            int32_t operand = Primary();
            if (failed) return -1;
            nesting--;
            Node n{};
            n.kind = NodeSign;
            n.op = sign;
            n.left = operand;
            return Add(n);
        }
        return Primary();
    }

    int32_t Power()
    {
        int32_t left = Unary();
        if (failed) return -1;
        Next();
        if (failed) return -1;
        if (!Delim('^')) {
            PushBackToken(ctx);
            return left;
        }
        if (!Enter()) return -1;
        int32_t right = Power();
        nesting--;
        if (failed) return -1;
        return Binary(NodePower, '^', left, right);
    }

    int32_t Multiplicative()
    {
        int32_t left = Power();
        while (!failed) {
            Next();
            if (failed) return -1;
            char op = T().text[0];
            if (T().kind != TokenDelimiter || (op != '*' && op != '/' && op != '\\' && op != '%')) {
                PushBackToken(ctx);
                return left;
            }
            int32_t right = Power();
            if (failed) return -1;
            left = Binary(NodeArithmetic, op, left, right);
        }
        return -1;
    }

    int32_t Additive()
    {
        int32_t left = Multiplicative();
        while (!failed) {
            Next();
            if (failed) return -1;
            char op = T().text[0];
            if (T().kind != TokenDelimiter || (op != '+' && op != '-') || *S().position == op) {
                PushBackToken(ctx);
                return left;
            }
            int32_t right = Multiplicative();
            if (failed) return -1;
            left = Binary(NodeArithmetic, op, left, right);
        }
        return -1;
    }

    int32_t Comparison()
    {
        int32_t left = -1;
        Next();
        if (failed) return -1;
        if (TextStart()) {
            // A string operand: its comparison with another string is the first operand.
            int32_t text = TextChain();
            if (failed) return -1;
            Next();
            if (failed || T().kind != TokenDelimiter) {
                failed = true;
                return -1;
            }
            char op = ComparisonOperator(T().text[0]);
            if (!op) return -1;
            Next();
            if (failed || !TextStart()) {
                failed = true;
                return -1;
            }
            int32_t right = TextChain();
            if (failed) return -1;
            left = Binary(NodeTextCompare, op, text, right);
        } else {
            PushBackToken(ctx);
            left = Additive();
        }
        while (!failed) {
            Next();
            if (failed) return -1;
            char c = T().text[0];
            if (T().kind != TokenDelimiter || (c != '<' && c != '>' && c != '=')) {
                PushBackToken(ctx);
                return left;
            }
            char op = ComparisonOperator(c);
            int32_t right = Additive();
            if (failed) return -1;
            left = Binary(NodeCompare, op, left, right);
        }
        return -1;
    }
};

int32_t Resolver::Logical()
{
    if (!Enter()) return -1;
    int32_t left = Comparison();
    while (!failed) {
        Next();
        if (failed) return -1;
        ScriptToken& t = T();
        char c = t.text[0];
        bool word = t.kind == TokenNumericName || t.kind == TokenStringName || t.kind == TokenKeyword;
        if (!word || (c != 'a' && c != 'A' && c != 'o' && c != 'O')) {
            PushBackToken(ctx);
            nesting--;
            return left;
        }
        char op = (c == 'a' || c == 'A') ? 'a' : 'o';
        int32_t right = Comparison();
        if (failed) return -1;
        left = Binary(NodeLogical, op, left, right);
    }
    return -1;
}

// Reads the tokens at p quietly (a tokenizer error there is raised later, when the token path
// reaches it) and gives the reader back as it was.
struct QuietReading {
    AppContext* ctx;
    ReaderState saved;
    explicit QuietReading(AppContext* c, const char* p) : ctx(c), saved(SaveReader(c))
    {
        ScriptBlock& s = ctx->script;
        s.quietTokens = 1;
        s.quietTokenFailed = 0;
        s.position = p;
        s.token.from = s.token.begin = nullptr;
    }
    ~QuietReading()
    {
        ScriptBlock& s = ctx->script;
        s.quietTokens = 0;
        s.quietTokenFailed = 0;
        RestoreReader(ctx, saved);
        s.token.from = s.token.begin = nullptr;
    }
};

// Resolves the expression at the read position; null when it has no resolved form.
ResolvedExpr* ResolveExpressionHere(AppContext* ctx)
{
    ResolvedExpr* e = new (std::nothrow) ResolvedExpr();
    if (!e) return nullptr;
    Resolver r{ctx, e};
    e->root = r.Logical();
    if (r.failed || e->root < 0) {
        delete e;
        return nullptr;
    }
    e->end = ctx->script.position;
    return e;
}

// Resolves the string expression at the read position (for a string context); null when it has
// no resolved form.
ResolvedExpr* ResolveTextExpressionHere(AppContext* ctx)
{
    ResolvedExpr* e = new (std::nothrow) ResolvedExpr();
    if (!e) return nullptr;
    e->isText = true;
    Resolver r{ctx, e};
    r.Next();
    if (!r.failed && r.TextStart() && r.Enter()) e->root = r.TextChain();
    if (!r.failed && e->root >= 0) {
        // It must end where the token path's string expression ends.
        r.Next();
        const ScriptToken& t = ctx->script.token;
        bool end = t.kind == TokenEndOfLine || t.kind == TokenEndOfText || r.Delim(',') || r.Delim(')') || r.Delim(';');
        if (!end) r.failed = true;
        PushBackToken(ctx);
    }
    if (r.failed || e->root < 0) {
        delete e;
        return nullptr;
    }
    e->end = ctx->script.position;
    return e;
}

}  // namespace

// Evaluating -----------------------------------------------------------------------------------

static bool EnterLevel(ScriptBlock& s, AppContext* ctx)
{
    if (s.expressionDepth >= kExpressionDepthMax) {
        RaiseScriptError(ctx, kErrStackOverflow);
        return false;
    }
    s.expressionDepth++;
    return true;
}

static ScriptVariable* Bound(AppContext* ctx, NameBinding& b, const char* name, uint32_t hash)
{
    ScriptBlock& s = ctx->script;
    CallFrame& f = s.frames[s.frameTop];
    if (b.variable && b.epoch == s.bindingEpoch && b.serial == f.serial) return b.variable;
    // The parameters of a call are its first locals, in the order of the formal list, and the
    // result comes before them: the same name finds the same place in every call of the function.
    if (b.label && b.label == f.label) {
        ScriptVariable* v = f.result;
        if (b.slot >= 0) {
            v = f.localsHead;
            for (int32_t k = 0; v && k < b.slot; k++) v = v->next;
        }
        if (v) {
            b.variable = v;
            b.epoch = s.bindingEpoch;
            b.serial = f.serial;
            return v;
        }
    }
    ScriptVariable* v = FindVariableHashed(ctx, name, hash);
    b = {v, s.bindingEpoch, f.serial, nullptr, 0};
    if (v && s.frameTop > 0 && f.label) {
        if (v == f.result) {
            b.label = f.label;
            b.slot = -1;
        } else {
            ScriptVariable* p = f.localsHead;
            for (int32_t k = 0; p && k < f.formalCount; k++, p = p->next) {
                if (p != v) continue;
                b.label = f.label;
                b.slot = k;
                break;
            }
        }
    }
    return v;
}

// A name that is no variable where a value is wanted: error 16 for a function written without
// "(", else error 14 with the name.
static void MissingName(AppContext* ctx, const char* name, bool withParen)
{
    const LabelSlot* label = FindLabel(ctx, name);
    if (!withParen && label && (label->kind & LabelFunctionBit))
        RaiseScriptError(ctx, kErrOpenParenExpected);
    else
        RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
}

static void Eval(AppContext* ctx, ResolvedExpr* e, int32_t index, ScriptNumber* acc);

// One complete expression as EvaluateExpression evaluates it: a nesting level, then the final
// conversion of the context.
static int EvalTop(AppContext* ctx, ResolvedExpr* e, int32_t root, ScriptNumber* acc)
{
    ScriptBlock& s = ctx->script;
    if (s.scriptError) return 0;
    int context = acc->type;
    if (!EnterLevel(s, ctx)) return 0;
    // Without calls nothing can look at the nesting count inside the expression; when it cannot
    // reach the limit either, the levels inside need not count it.
    // (Indices and arguments are expressions of their own inside the same tree: the outermost
    // evaluation decides for all of them.)
    if (e->active == 0) e->counted = e->hasCalls || s.expressionDepth + e->nesting + 1 >= kExpressionDepthMax;
    e->active++;
    Eval(ctx, e, root, acc);
    e->active--;
    s.expressionDepth--;
    if (s.scriptError) return 0;
    if (context == ValueInt) {
        if (acc->type == ValueFloat) SetNumberInteger(acc, TruncateToInt(acc->real));
    } else if (acc->type == ValueInt) {
        SetNumberReal(acc, (double)acc->integer);
    }
    return 1;
}

static int EvalTextTop(AppContext* ctx, ResolvedExpr* e, int32_t root, ScriptValue* out);

// Calls the function of name(list) with its evaluated arguments; the result variable (released by
// the caller), or null after an error.
static ScriptVariable* CallFunction(AppContext* ctx, ResolvedExpr* e, Node& n)
{
    ScriptBlock& s = ctx->script;
    const LabelSlot* label = n.label;
    if (!label->name[0] || label->position != n.labelPosition) {  // the labels were cleared
        RaiseScriptErrorText(ctx, "Variable Not Found", e->names[n.name].c_str(), kErrVariableNotFound);
        return nullptr;
    }
    const CallFormals* formals = FormalsOf(ctx, label, 0);
    if (!formals) return nullptr;
    ScriptValue values[kMaxResolvedArguments];
    ScriptValue* aliases[kMaxResolvedArguments];
    const char* statementStart = s.tokenStart;
    int evaluated = 0;
    bool ok = true;
    for (; ok && evaluated < n.count; evaluated++) {
        size_t at = (size_t)(n.list + evaluated);
        Node& item = e->nodes[(size_t)e->lists[at]];
        aliases[evaluated] = nullptr;
        if (e->letters[at] == 's') {
            ok = InitTemporary(ctx, &values[evaluated], ValueString) &&
                 EvalTextTop(ctx, e, e->lists[at], &values[evaluated]);
            continue;
        }
        if (item.kind == NodeVariable) {
            // An array named alone is passed by reference.
            ScriptVariable* v = Bound(ctx, item.binding, e->names[item.name].c_str(), item.hash);
            ScriptValue* value = v ? VariableValue(v) : nullptr;
            if (value && (value->type == ValueIntArray || value->type == ValueFloatArray)) {
                aliases[evaluated] = value;
                continue;
            }
        }
        ScriptNumber arg{ValueFloat, 0, 0};
        ok = EvalTop(ctx, e, e->lists[at], &arg);
        values[evaluated].type = ValueFloat;
        values[evaluated].real = arg.real;
    }
    ScriptVariable* result = ok ? CallFunctionWithValues(ctx, label, formals, values, aliases) : nullptr;
    s.tokenStart = statementStart;
    for (int k = 0; k < evaluated; k++)
        if (values[k].type == ValueString) FreeTemporary(&values[k]);
    return result;
}

// The items of name(list) read as array indices, as ReadIndices reads them: a string item is
// evaluated, then refused with error 60. False after an error.
static bool IndexValues(AppContext* ctx, ResolvedExpr* e, const Node& n, int32_t* idx)
{
    for (int k = 0; k < n.count; k++) {
        size_t at = (size_t)(n.list + k);
        if (e->letters[at] == 's') {
            ScriptValue text;
            if (!InitTemporary(ctx, &text, ValueString)) return false;
            int ok = EvalTextTop(ctx, e, e->lists[at], &text);
            FreeTemporary(&text);
            if (ok) RaiseScriptError(ctx, kErrNumericVariableExpected);
            return false;
        }
        ScriptNumber i{ValueInt, 0, 0};
        if (!EvalTop(ctx, e, e->lists[at], &i)) return false;
        idx[k] = i.integer;
    }
    return true;
}

static void Indexed(AppContext* ctx, ResolvedExpr* e, Node& n, ScriptNumber* acc)
{
    ScriptBlock& s = ctx->script;
    const char* name = e->names[(size_t)n.name].c_str();
    ScriptVariable* var = Bound(ctx, n.binding, name, n.hash);
    // Inside a function its own name followed by "(" is a recursive call.
    if (var && s.frameTop > 0 && var == s.frames[s.frameTop].result) var = nullptr;
    if (!var) {
        if (!n.label) {
            MissingName(ctx, name, true);
            return;
        }
        ScriptVariable* result = CallFunction(ctx, e, n);
        if (!result) return;
        const ScriptValue* r = &result->value;
        SetNumberReal(acc, r->type == ValueInt ? (double)r->integer : r->real);
        ReleaseVariable(ctx, result);
        return;
    }
    ScriptValue* v = VariableValue(var);
    if (v->type == ValueInt || v->type == ValueFloat) {
        RaiseScriptError(ctx, kErrArrayExpected);
        return;
    }
    if (v->type != ValueIntArray && v->type != ValueFloatArray) {
        RaiseScriptError(ctx, kErrVariableNotFound);
        return;
    }
    int32_t idx[5];
    if (!IndexValues(ctx, e, n, idx)) return;
    int32_t k = ElementPosition(ctx, v, idx, n.count);
    if (k < 0) return;
    if (v->type == ValueIntArray)
        SetNumberInteger(acc, v->array->integers[k]);
    else
        SetNumberReal(acc, v->array->reals[k]);
}

static void EvalText(AppContext* ctx, ResolvedExpr* e, int32_t index, ScriptValue* out);

// A string expression of its own (a string argument, or a whole expression in string context)
// into out, a string temporary: one nesting level, as EvaluateExpression counts it.
static int EvalTextTop(AppContext* ctx, ResolvedExpr* e, int32_t root, ScriptValue* out)
{
    ScriptBlock& s = ctx->script;
    if (s.scriptError) return 0;
    if (!EnterLevel(s, ctx)) return 0;
    if (e->active == 0) e->counted = e->hasCalls || s.expressionDepth + e->nesting + 1 >= kExpressionDepthMax;
    e->active++;
    EvalText(ctx, e, root, out);
    e->active--;
    s.expressionDepth--;
    return s.scriptError ? 0 : 1;
}

// Evaluates a builtin's arguments in order, then calls it with them (result: see
// CallBuiltinWithArguments).
static void CallResolvedBuiltin(AppContext* ctx, ResolvedExpr* e, const Node& n, ScriptValue* result)
{
    ScriptBlock& s = ctx->script;
    const ScriptBuiltinRow* row = FindBuiltinRow(ctx, n.row->id);
    if (row != n.row) {
        RaiseScriptError(ctx, kErrUnsupportedFunction);
        return;
    }
    ScriptValue values[kMaxBuiltinArguments];
    int evaluated = 0;
    for (; evaluated < n.count; evaluated++) {
        size_t at = (size_t)(n.list + evaluated);
        char letter = e->letters[at];
        ScriptValue& v = values[evaluated];
        if (letter == 'l') {
            // Evaluated straight into the result buffer, as the builtin would read it.
            result->type = ValueString;
            if (result->text) result->text[0] = 0;
            v.type = ValueString;
            if (!EvalTextTop(ctx, e, e->lists[at], result)) break;
            continue;
        }
        if (letter == 's') {
            if (!InitTemporary(ctx, &v, ValueString)) break;
            if (!EvalTextTop(ctx, e, e->lists[at], &v)) {
                evaluated++;
                break;
            }
            continue;
        }
        ScriptNumber number{(letter == 'i' || letter == 'm') ? ValueInt : ValueFloat, 0, 0};
        if (!EvalTop(ctx, e, e->lists[at], &number)) break;
        v.type = number.type;
        if (number.type == ValueInt)
            v.integer = number.integer;
        else
            v.real = number.real;
    }
    if (!s.scriptError) {
        PresetArguments args{values, n.count};
        CallBuiltinWithArguments(ctx, row, &args, result);
    }
    for (int k = 0; k < evaluated && k < n.count; k++)
        if (values[k].type == ValueString) FreeTemporary(&values[k]);
}

// Compares two string operands: integer 1/0.
static void CompareTexts(AppContext* ctx, ResolvedExpr* e, const Node& n, ScriptNumber* acc)
{
    ScriptValue a, b;
    if (!InitTemporary(ctx, &a, ValueString)) return;
    EvalText(ctx, e, n.left, &a);
    if (!ctx->script.scriptError && InitTemporary(ctx, &b, ValueString)) {
        EvalText(ctx, e, n.right, &b);
        if (!ctx->script.scriptError) {
            int cmp = strcmp(a.text, b.text);
            int op = n.op;
            bool r = op == '<' ? cmp < 0 : op == '>' ? cmp > 0 : op == '=' ? cmp == 0 : op == 'l' ? cmp <= 0
                                                                                      : op == 'g' ? cmp >= 0
                                                                                                  : cmp != 0;
            SetNumberInteger(acc, r ? 1 : 0);
        }
        FreeTemporary(&b);
    }
    FreeTemporary(&a);
}

// A string name read as an operand (with its index list for an element or a character).
static void TextVariable(AppContext* ctx, ResolvedExpr* e, Node& n, ScriptValue* out)
{
    ScriptBlock& s = ctx->script;
    const char* name = e->names[(size_t)n.name].c_str();
    ScriptVariable* var = Bound(ctx, n.binding, name, n.hash);
    bool open = n.kind == NodeTextElement;
    // Inside a function its own name followed by "(" is a recursive call.
    if (var && open && n.label && s.frameTop > 0 && var == s.frames[s.frameTop].result) var = nullptr;
    if (!var && open && n.label && !s.scriptError) {
        ScriptVariable* result = CallFunction(ctx, e, n);
        if (!result) return;
        const ScriptValue* r = &result->value;
        if (r->type == ValueString)
            SetTemporaryText(ctx, out, r->text, (int32_t)strlen(r->text));
        ReleaseVariable(ctx, result);
        return;
    }
    if (!var) {
        if (!s.scriptError) MissingName(ctx, name, open);
        return;
    }
    ScriptValue* v = VariableValue(var);
    int error = VariableOperandError(v, open);
    if (error) {
        RaiseScriptError(ctx, error);
        return;
    }
    int32_t idx[5];
    if (open && !IndexValues(ctx, e, n, idx)) return;
    VariableOperandAt(ctx, out, v, idx, open ? n.count : -1);
}

static void EvalText(AppContext* ctx, ResolvedExpr* e, int32_t index, ScriptValue* out)
{
    Node& n = e->nodes[(size_t)index];
    switch (n.kind) {
    case NodeText: {
        const std::string& text = e->names[(size_t)n.name];
        SetTemporaryText(ctx, out, text.data(), (int32_t)text.size());
        return;
    }
    case NodeTextVariable:
    case NodeTextElement: TextVariable(ctx, e, n, out); return;
    case NodeTextBuiltin:
        out->type = ValueString;
        out->text[0] = 0;
        CallResolvedBuiltin(ctx, e, n, out);
        return;
    case NodeConcat: {
        EvalText(ctx, e, n.left, out);
        if (ctx->script.scriptError) return;
        const Node& right = e->nodes[(size_t)n.right];
        if (right.kind == NodeText) {
            AppendTemporaryText(ctx, out, e->names[(size_t)right.name].c_str());
            return;
        }
        ScriptValue r;
        if (!InitTemporary(ctx, &r, ValueString)) return;
        EvalText(ctx, e, n.right, &r);
        if (!ctx->script.scriptError) AppendTemporaryText(ctx, out, r.text);
        FreeTemporary(&r);
        return;
    }
    default: return;
    }
}

// A literal, or a numeric variable whose binding holds: its value without a call. False when
// the node needs the general evaluation.
static inline bool Leaf(ScriptBlock& s, const Node& n, ScriptNumber* acc)
{
    if (n.kind == NodeNumber) {
        if (acc->type == ValueInt && !n.hasPoint)
            SetNumberInteger(acc, n.integer);
        else
            SetNumberReal(acc, n.real);
        return true;
    }
    if (n.kind != NodeVariable || !n.binding.variable || n.binding.epoch != s.bindingEpoch ||
        n.binding.serial != s.frames[s.frameTop].serial)
        return false;
    const ScriptValue* v = VariableValue(n.binding.variable);
    if (v->type == ValueInt) {
        SetNumberInteger(acc, v->integer);
        return true;
    }
    if (v->type == ValueFloat) {
        SetNumberReal(acc, v->real);
        return true;
    }
    return false;
}

static void Eval(AppContext* ctx, ResolvedExpr* e, int32_t index, ScriptNumber* acc)
{
    ScriptBlock& s = ctx->script;
    Node& n = e->nodes[(size_t)index];
    switch (n.kind) {
    case NodeNumber:
        if (acc->type == ValueInt && !n.hasPoint)
            SetNumberInteger(acc, n.integer);
        else
            SetNumberReal(acc, n.real);
        return;
    case NodeVariable: {
        const char* name = e->names[(size_t)n.name].c_str();
        ScriptVariable* var = Bound(ctx, n.binding, name, n.hash);
        if (!var) {
            if (!s.scriptError) MissingName(ctx, name, false);
            return;
        }
        const ScriptValue* v = VariableValue(var);
        switch (v->type) {
        case ValueInt: SetNumberInteger(acc, v->integer); return;
        case ValueFloat: SetNumberReal(acc, v->real); return;
        case ValueIntArray:
        case ValueFloatArray:
        case ValueStringArray: RaiseScriptError(ctx, kErrOpenParenExpected); return;
        default: RaiseScriptError(ctx, kErrVariableNotFound); return;
        }
    }
    case NodeIndexed: Indexed(ctx, e, n, acc); return;
    case NodeBuiltin: {
        ScriptValue result;
        result.type = ValueInt;
        CallResolvedBuiltin(ctx, e, n, &result);
        if (s.scriptError) return;
        if (result.type == ValueFloat)
            SetNumberReal(acc, result.real);
        else
            SetNumberInteger(acc, result.integer);
        return;
    }
    case NodeTextCompare: CompareTexts(ctx, e, n, acc); return;
    case NodeParen:
        if (!e->counted) {
            Eval(ctx, e, n.left, acc);
            return;
        }
        if (!EnterLevel(s, ctx)) return;
        Eval(ctx, e, n.left, acc);
        s.expressionDepth--;
        return;
    case NodeSign:
        if (e->counted && !EnterLevel(s, ctx)) return;
        Eval(ctx, e, n.left, acc);
        if (e->counted) s.expressionDepth--;
        if (n.op == '-' && !s.scriptError) {
            if (acc->type == ValueInt)
                SetNumberInteger(acc, (int32_t)(0u - (uint32_t)acc->integer));
            else
                acc->real = -acc->real;
        }
        return;
    case NodePower: {
        Eval(ctx, e, n.left, acc);
        if (s.scriptError || (e->counted && !EnterLevel(s, ctx))) return;
        ScriptNumber right{acc->type, 0, 0};
        Eval(ctx, e, n.right, &right);
        if (e->counted) s.expressionDepth--;
        if (!s.scriptError) ArithmeticOnNumbers(ctx, '^', acc, right);
        return;
    }
    default: break;
    }
    // Two-operand levels: the right operand starts with the type the left one ended with.
    int32_t left = n.left, rightIndex = n.right;
    if (!e->counted) {
        while (e->nodes[(size_t)left].kind == NodeParen) left = e->nodes[(size_t)left].left;
        while (e->nodes[(size_t)rightIndex].kind == NodeParen) rightIndex = e->nodes[(size_t)rightIndex].left;
    }
    if (!Leaf(s, e->nodes[(size_t)left], acc)) {
        Eval(ctx, e, left, acc);
        if (s.scriptError) return;
    }
    ScriptNumber right{acc->type, 0, 0};
    if (!Leaf(s, e->nodes[(size_t)rightIndex], &right)) {
        Eval(ctx, e, rightIndex, &right);
        if (s.scriptError) return;
    }
    switch (n.kind) {
    case NodeArithmetic:
        if (acc->type == ValueInt && right.type == ValueInt) {
            uint32_t a = (uint32_t)acc->integer, b = (uint32_t)right.integer;
            switch (n.op) {
            case '+': SetNumberInteger(acc, (int32_t)(a + b)); return;
            case '-': SetNumberInteger(acc, (int32_t)(a - b)); return;
            case '*': SetNumberInteger(acc, (int32_t)(a * b)); return;
            case '%':
                if (right.integer > 0) {  // no division by 0 and no INT32_MIN / -1
                    SetNumberInteger(acc, acc->integer % right.integer);
                    return;
                }
                break;
            default: break;
            }
        }
        ArithmeticOnNumbers(ctx, n.op, acc, right);
        return;
    case NodeCompare:
        if (acc->type == ValueFloat && right.type == ValueFloat) {
            double a = acc->real, b = right.real;
            bool r = n.op == '<' ? a < b : n.op == '>' ? a > b : n.op == '=' ? a == b : n.op == 'l' ? a <= b
                                                                                  : n.op == 'g' ? a >= b
                                                                                                : !(a == b);
            acc->real = r ? 1.0 : 0.0;
            return;
        }
        CompareNumbers(n.op, acc, right);
        return;
    case NodeLogical: CombineLogical(n.op == 'a', acc, right); return;
    default: return;
    }
}

int EvaluateResolved(AppContext* ctx, ResolvedExpr* e, ScriptNumber* acc)
{
    // A literal or a bound variable alone: its value and the context's conversion, without the
    // nesting count (which it cannot reach unless the count is at its limit already).
    ScriptBlock& s = ctx->script;
    int context = acc->type;
    if (!s.scriptError && s.expressionDepth < kExpressionDepthMax && Leaf(s, e->nodes[(size_t)e->root], acc)) {
        if (context == ValueInt) {
            if (acc->type == ValueFloat) SetNumberInteger(acc, TruncateToInt(acc->real));
        } else if (acc->type == ValueInt) {
            SetNumberReal(acc, (double)acc->integer);
        }
        return 1;
    }
    return EvalTop(ctx, e, e->root, acc);
}

static const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

int TryEvaluateResolved(AppContext* ctx, ScriptValue* acc, int* ok)
{
    ScriptBlock& s = ctx->script;
    const char* p = SkipBlanks(s.position);
    ResolvedCode* code = CodeFor(ctx, p);
    if (!code) return 0;
    bool text = acc->type == ValueString;
    ResolvedExpr*& slot = code->exprAt[(size_t)(p - s.script)];
    if (slot == kNoExpr) return 0;
    if (slot && slot->isText != text) return 0;  // resolved for the other kind of context
    if (!slot) {
        ResolvedExpr* e = nullptr;
        {
            QuietReading reading(ctx, p);
            e = text ? ResolveTextExpressionHere(ctx) : ResolveExpressionHere(ctx);
        }
        if (!e) {
            slot = kNoExpr;
            return 0;
        }
        code->ownedExprs.push_back(e);
        slot = e;
    }
    ResolvedExpr* e = slot;
    s.tokenStart = p;
    BeginResolvedUse(ctx);
    const char* end = e->end;
    if (text) {
        *ok = EvalTextTop(ctx, e, e->root, acc);
    } else {
        ScriptNumber n{acc->type, acc->integer, acc->real};
        *ok = EvalTop(ctx, e, e->root, &n);
        acc->type = n.type;
        acc->integer = n.integer;
        acc->real = n.real;
    }
    EndResolvedUse(ctx);
    if (!*ok) return 1;
    // As the token path leaves it: the token after the expression read and pushed back.
    s.position = end;
    s.token.from = s.token.begin = nullptr;
    NextToken(ctx);
    PushBackToken(ctx);
    return 1;
}

// Statements -----------------------------------------------------------------------------------

static bool LineEnd(const ScriptToken& t) { return t.kind == TokenEndOfLine || t.kind == TokenEndOfText; }

static ResolvedStatement* ResolveStatementHere(AppContext* ctx, ResolvedCode* code, const char* p)
{
    ScriptBlock& s = ctx->script;
    ScriptToken& t = s.token;
    QuietReading reading(ctx, p);
    NextToken(ctx);
    if (s.quietTokenFailed) return nullptr;
    ResolvedStatement st{};
    st.start = s.tokenStart;
    if (t.kind == TokenNumericName) {
        unsigned char first = (unsigned char)t.text[0];
        bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
        if (!letter || strchr(t.text, '{') || strchr(t.text, '[')) return nullptr;
        std::string name(t.text, (size_t)t.length);
        st.hash = t.hash;
        NextToken(ctx);
        if (s.quietTokenFailed || t.kind != TokenDelimiter) return nullptr;
        if (t.text[0] == '(') {
            st.kind = ResolvedAssignElement;
            for (;;) {
                if (st.indexCount >= 5) return nullptr;
                ResolvedExpr* index = ResolveExpressionHere(ctx);
                if (!index) return nullptr;
                code->ownedExprs.push_back(index);
                st.indices[st.indexCount++] = index;
                NextToken(ctx);
                if (s.quietTokenFailed) return nullptr;
                if (t.kind == TokenDelimiter && t.text[0] == ',') continue;
                if (t.kind == TokenDelimiter && t.text[0] == ')') break;
                return nullptr;
            }
            NextToken(ctx);
            if (s.quietTokenFailed || t.kind != TokenDelimiter || t.text[0] != '=') return nullptr;
        } else if (t.text[0] == '=') {
            st.kind = ResolvedAssign;
        } else {
            return nullptr;
        }
        st.value = ResolveExpressionHere(ctx);
        if (!st.value) return nullptr;
        code->ownedExprs.push_back(st.value);
        st.valueIsName = st.value->nodes[(size_t)st.value->root].kind == NodeVariable;
        NextToken(ctx);
        if (s.quietTokenFailed || !LineEnd(t)) return nullptr;
        st.end = s.position;
        st.lineAfter = t.kind == TokenEndOfLine ? s.lineStart : nullptr;
        st.name = strdup(name.c_str());
        if (!st.name) return nullptr;
    } else if (t.kind == TokenKeyword && (t.id == KwNext || t.id == KwWend || t.id == KwEndIf || t.id == KwElse ||
                                          t.id == KwEndSub || t.id == KwEndFunction)) {
        st.kind = ResolvedKeyword;
        st.keyword = t.id;
        st.end = s.position;
    } else if (t.kind == TokenKeyword && (t.id == KwIf || t.id == KwWhile)) {
        st.kind = t.id == KwIf ? ResolvedIf : ResolvedWhile;
        st.value = ResolveExpressionHere(ctx);
        if (!st.value) return nullptr;
        code->ownedExprs.push_back(st.value);
        if (st.kind == ResolvedIf) {
            NextToken(ctx);
            if (s.quietTokenFailed || t.kind != TokenKeyword || t.id != KwThen) return nullptr;
        }
        st.end = s.position;
    } else {
        return nullptr;
    }
    ResolvedStatement* made = new (std::nothrow) ResolvedStatement(st);
    if (!made) {
        free((void*)st.name);
        return nullptr;
    }
    code->ownedStatements.push_back(made);
    return made;
}

ResolvedStatement* ResolvedStatementAt(AppContext* ctx, const char* p)
{
    ScriptBlock& s = ctx->script;
    ResolvedCode* code = s.resolved;
    if (code && code->script == s.script && s.sourceStart == s.script && s.storedMode == code->storedMode &&
        code->length == s.scriptLength && p >= s.script && p <= s.script + s.scriptLength) {
        ResolvedStatement* known = code->statementAt[(size_t)(p - s.script)];
        if (known) return known == kNoStatement ? nullptr : known;
    }
    code = CodeFor(ctx, p);
    if (!code) return nullptr;
    ResolvedStatement*& slot = code->statementAt[(size_t)(p - s.script)];
    if (slot == kNoStatement) return nullptr;
    if (!slot) {
        ResolvedStatement* st = ResolveStatementHere(ctx, code, p);
        slot = st ? st : kNoStatement;
    }
    return slot == kNoStatement ? nullptr : slot;
}

ScriptVariable* ResolvedTarget(AppContext* ctx, ResolvedStatement* st) { return Bound(ctx, st->binding, st->name, st->hash); }

// Skips ---------------------------------------------------------------------------------------

int FindResolvedSkip(AppContext* ctx, int kind, const char* from, const char** end, const char** tokenStart)
{
    ResolvedCode* code = CodeFor(ctx, from);
    if (!code) return 0;
    int32_t at = code->skipAt[(size_t)(from - code->script)];
    if (at == 0) return 0;
    const SkipRecord& r = code->skips[(size_t)(at - 1)];
    if (r.kind != kind) return 0;
    *end = r.end;
    *tokenStart = r.tokenStart;
    return r.id;
}

void RecordResolvedSkip(AppContext* ctx, int kind, const char* from, const char* end, const char* tokenStart, int id)
{
    ResolvedCode* code = CodeFor(ctx, from);
    // Only a skip that stayed inside the page script (a rem line skip never leaves it).
    if (!code || end < code->script || end > code->script + code->length) return;
    code->skips.push_back(SkipRecord{end, tokenStart, id, kind});
    code->skipAt[(size_t)(from - code->script)] = (int32_t)code->skips.size();
}

// The label scan and the label table: open addressing over 200 slots keyed by the name hash.
#include "script/labels.h"

#include <cstring>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "script/executor.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"

// Builds and searches the table that leads from the names of labels, subs and functions to their
// places in the page script. ScanLabels walks the whole script and hands declarations to
// RegisterLabel; FindLabel later follows the same probe path. Both cut a name to the same buffer
// size before hashing, so they agree on long names. The event names here must keep the order of
// FormEvent, whose values index formEventPresent.
static const char* const kFormEventNames[7] = {
    "Form_KeyPress", "Form_MouseClick", "Form_RMouseClick", "Form_MouseUp", "Form_RMouseUp", "Form_MouseMove", "Form_Paint",
};

static int RegisterLabel(AppContext* ctx, const char* name, int kind)
{
    ScriptBlock& s = ctx->script;
    char cut[50];
    CopyText(cut, (int)sizeof cut, name);
    uint32_t hash = ScriptNameHash(cut);
    int start = (int)(hash % kScriptLabelSlots);
    // Probing wraps round: with 200 slots, hash 399 starts at slot 199 and goes on at slot 0.
    for (int k = 0; k < kScriptLabelSlots; k++) {
        LabelSlot& slot = s.labels[(start + k) % kScriptLabelSlots];
        if (slot.name[0] == 0) {
            memcpy(slot.name, cut, sizeof cut);
            slot.position = s.position;
            slot.kind = kind;
            slot.hash = hash;
            for (int e = 0; e < 7; e++)
                if (CompareNoCase(cut, kFormEventNames[e]) == 0) s.formEventPresent[e] = 1;
            return 1;
        }
        // The kind is not compared, so a sub and a plain label of the same name also clash with
        // error 6.
        if (slot.hash == hash && CompareNoCase(slot.name, cut) == 0) {
            RaiseScriptError(ctx, 6);
            return 0;
        }
    }
    RaiseScriptError(ctx, 5);
    return 0;
}

const LabelSlot* FindLabel(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    char cut[50];
    CopyText(cut, (int)sizeof cut, name);
    uint32_t hash = ScriptNameHash(cut);
    int start = (int)(hash % kScriptLabelSlots);
    for (int k = 0; k < kScriptLabelSlots; k++) {
        const LabelSlot& slot = s.labels[(start + k) % kScriptLabelSlots];
        // An empty slot ends the search, because registering fills the first free slot on this
        // path. Emptying a single slot would hide names stored beyond it.
        if (slot.name[0] == 0) return nullptr;
        if (slot.hash == hash && CompareNoCase(slot.name, cut) == 0) return &slot;
    }
    return nullptr;
}

int ScanLabels(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ReaderState saved = SaveReader(ctx);
    for (auto& slot : s.labels) slot = LabelSlot();
    BeginReading(ctx, s.script ? s.script : "");
    int ok = 1;
    while (!s.scriptError) {
        NextToken(ctx);
        if (s.token.kind == TokenKeyword && s.token.id == KwDbgCmd) {
            ExecuteDbgCmd(ctx);
            NextToken(ctx);
        }
        if (s.scriptError || s.token.kind == TokenEndOfText) break;
        if (s.token.kind == TokenLabelName) {
            if (!RegisterLabel(ctx, s.token.text, LabelPlain)) break;
        } else if (s.token.kind == TokenKeyword) {
            // -1 stands for no declaration, as 0 is already LabelPlain.
            int kind = -1;
            switch (s.token.id) {
            case KwSub: kind = LabelSub; break;
            case KwFunction: kind = LabelFunction; break;
            case KwFunctionI: kind = LabelFunctionI; break;
            case KwFunctionF: kind = LabelFunctionF; break;
            case KwFunctionS: kind = LabelFunctionS; break;
            default: break;
            }
            if (kind >= 0) {
                NextToken(ctx);
                if (s.scriptError) break;
                if (s.token.kind == TokenNumericName || s.token.kind == TokenStringName || s.token.kind == TokenLabelName) {
                    if (!RegisterLabel(ctx, s.token.text, kind)) break;
                }
            }
        }
        // Only the start of a physical line can declare a name. When the line end has already been
        // read, skipping again would lose the next line.
        if (s.token.kind != TokenEndOfLine) SkipPhysicalLine(ctx);
    }
    if (s.scriptError) ok = 0;
    RestoreReader(ctx, saved);
    return ok;
}

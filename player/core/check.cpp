/*
 * Looks through a loaded demo for commands and blocks that cannot work as written and returns the
 * findings as warnings. CheckDemo gathers the command sites and the declared names first, since
 * every name check needs the full set, then walks the start-up commands and each layer with its
 * blocks and block content, and last looks for an end. CheckCommand sorts out tabs, empty words
 * and verbs before it treats a command as a plug-in call. The findings go to one TWarnings, whose
 * Wanted() is asked before a message is built. Loops over the demo's lists run up to and including
 * Count(), which serves as the last index.
 */
#include "player/core/check.h"

#include "player/core/check_sites.h"
#include "player/core/demo.h"
#include "player/core/did_you_mean.h"
#include "player/core/interpreter.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The text of a command with its tabs shown, in double quotes.
std::string Shown(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        out += c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return out + "\"";
}

// What the commands can address.
struct TNames {
    std::vector<std::string> instances; // declared: the instance section, then every Create
    // The set answers lookups and keeps out repeats; the vector beside it holds the same names in
    // order of declaration for DidYouMean.
    std::unordered_set<std::string> instanceSet;
    std::vector<std::string> layers;

    bool IsInstance(const std::string& name) const { return instanceSet.count(name) != 0; }
};

// A Create counts wherever it stands and whether or not it ever runs, so using an instance ahead
// of its Create is not reported.
TNames Names(const TDemo& demo, const std::vector<TSite>& sites) {
    TNames names;
    const auto declare = [&names](const std::string& name) {
        // insert tells whether the name is new, so a name both in the instance section and in a
        // Create is listed once.
        if (names.instanceSet.insert(name).second) {
            names.instances.push_back(name);
        }
    };
    if (!demo.Instances->Empty()) {
        for (int32_t i = 0; i <= demo.Instances->Count(); ++i) {
            declare(demo.Instances->Items(i).InstanceName);
        }
    }
    for (const TSite& site : sites) {
        const TCommandParts parts = SplitCommand(*site.Text);
        if (VerbOf(parts.FirstWord) == TVerb::Create) {
            declare(parts.SecondWord);
        }
    }
    for (int32_t l = 0; l <= demo.Layers->Count(); ++l) {
        names.layers.push_back(demo.Layers->Items(l).LayerName);
    }
    return names;
}

// `context` ("SendBlockInfo: ") goes before the finding.
void CheckInstanceName(const std::string& name, const std::string& context, int32_t line,
                       const TNames& names, TWarnings& warnings) {
    // Wanted() is tested before the text is put together, which also saves the DidYouMean search
    // when the answer is no.
    if (!names.IsInstance(name) && warnings.Wanted()) {
        warnings.Add(line, context + "'" + name +
                               "' is no instance: neither the instance section nor a Create "
                               "declares it" +
                               DidYouMean(name, names.instances));
    }
}

// A plug-in call "INSTANCE METHOD ...": the instance's plug-in must have the method, and a model
// is loaded once, not in a layer.
void CheckMethodCall(const TDemo& demo, const TSite& site, const TCommandParts& parts,
                     TWarnings& warnings) {
    const std::string& text = *site.Text;
    const std::string& first = parts.FirstWord;
    const int32_t index = demo.Instances->IndexOf(first);
    if (index == -1) {
        return; // made by a Create in a layer: its plug-in is not known before it runs
    }
    const TPlugin& plugin = demo.Instances->Items(index).Plugin;
    if (!plugin.Loaded()) {
        return; // its load failure was told
    }
    if (parts.SecondWord.empty()) {
        // Looks at the two characters right after the instance name: "cube  draw" has two spaces
        // at position 4 and is reported. A bare "cube" compares an empty rest and passes without a
        // warning.
        if (text.compare(first.size(), 2, "  ") == 0 && warnings.Wanted()) {
            warnings.Add(site.Line, "two spaces after '" + first +
                                        "' leave the method name empty: no method is called");
        }
        return;
    }
    if (plugin.IndexOfMethod(parts.SecondWord) != -1) {
        // Layer -1 marks a start-up command, where loading a model is right; any other value is
        // the index of the layer holding the command.
        if (parts.SecondWord == "loadModel" && site.Layer != -1 && warnings.Wanted()) {
            warnings.Add(site.Line, "loadModel in layer '" +
                                        demo.Layers->Items(site.Layer).LayerName +
                                        "' runs every frame its block covers: load the model "
                                        "once in the header's data stack and draw it here");
        }
        return;
    }
    // Everything below only builds the message, so it can be skipped as a whole.
    if (!warnings.Wanted()) {
        return;
    }
    std::vector<std::string> methods;
    // The method table has a fixed number of slots, and those with an empty name are left out of
    // the list.
    for (int m = 0; m < TPlugin::MethodCapacity; ++m) {
        if (!plugin.Method(m).MethodName.empty()) {
            methods.push_back(plugin.Method(m).MethodName);
        }
    }
    // A similar name gives a suggestion; without one the hint lists every method, or says that
    // there are none.
    std::string hint = DidYouMean(parts.SecondWord, methods);
    if (hint.empty()) {
        hint = "; its methods are:";
        for (const std::string& method : methods) {
            hint += " " + method;
        }
        if (methods.empty()) {
            hint = "; its method list names none";
        }
    }
    warnings.Add(site.Line, "instance '" + first + "' (plug-in '" + plugin.Name() +
                                "') has no method '" + parts.SecondWord + "'" + hint);
}

void CheckCommand(const TDemo& demo, const TSite& site, const TNames& names, TWarnings& warnings) {
    const std::string& text = *site.Text;
    // Checked before the split, because a tab stays inside its word and would turn up later as a
    // misleading unknown name. The return does not depend on Wanted(), so a command gets no second
    // finding.
    if (text.find('\t') != std::string::npos) {
        if (warnings.Wanted()) {
            warnings.Add(site.Line, "a tab in " + Shown(text) +
                                        ": only spaces separate the words of a command, and a "
                                        "tab is part of its word");
        }
        return;
    }
    const TCommandParts parts = SplitCommand(text);
    const std::string& first = parts.FirstWord;
    if (first.empty()) {
        if (warnings.Wanted()) {
            warnings.Add(site.Line, Shown(text) + " begins with a space: its first word is "
                                                  "empty, so it does nothing");
        }
        return;
    }
    // For these two verbs the second word names a layer, so it is looked up there and not among
    // the instances.
    if (VerbOf(first) == TVerb::Call || VerbOf(first) == TVerb::DoStack) {
        if (demo.Layers->IndexOf(parts.SecondWord) == -1 && warnings.Wanted()) {
            warnings.Add(site.Line, first + ": '" + parts.SecondWord + "' is no layer" +
                                        DidYouMean(parts.SecondWord, names.layers));
        }
        return;
    }
    if (VerbOf(first) == TVerb::SendBlockInfo) {
        CheckInstanceName(parts.SecondWord, "SendBlockInfo: ", site.Line, names, warnings);
        return;
    }
    // The remaining verbs are accepted without a look at their arguments.
    if (IsVerb(first)) {
        return;
    }
    if (!names.IsInstance(first)) {
        // Reached only when the word is neither a verb nor an instance, so an instance whose name
        // differs from a verb only in case is still taken as an instance.
        const auto verb = std::find_if(std::begin(kVerbTable), std::end(kVerbTable),
                                       [&](const RVerb& v) { return EqualNoCase(first, v.Name); });
        if (verb != std::end(kVerbTable)) {
            if (warnings.Wanted()) {
                warnings.Add(site.Line, "'" + first + "' is no verb: verbs are case-sensitive; " +
                                            "did you mean '" + verb->Name + "'?");
            }
            return;
        }
        // The name is already known to be undeclared here, so this call serves to word the
        // warning, with no context before it.
        CheckInstanceName(first, "", site.Line, names, warnings);
        return;
    }
    // An instance known only from a Create also gets here; CheckMethodCall finds no index for it
    // and leaves it alone.
    CheckMethodCall(demo, site, parts, warnings);
}

void CheckBlocks(const TDemoLayer& layer, TWarnings& warnings) {
    if (!layer.Blocks().Used()) {
        return; // the placeholder block 0..0 of a layer without blocks
    }
    const auto describe = [&layer](int32_t b) {
        const TDemoBlock& block = layer.Blocks()[b];
        return "block " + std::to_string(b) + " of layer '" + layer.LayerName + "' (" +
               std::to_string(block.StartPos) + " to " + std::to_string(block.EndPos) + ")";
    };
    // Holds indexes, not blocks, so that after sorting the messages can still give each block's
    // number and line.
    std::vector<int32_t> valid;
    for (int32_t b = 0; b <= layer.BlockCount(); ++b) {
        const TDemoBlock& block = layer.Blocks()[b];
        // A block that starts and ends at the same position is valid; only an end before the start
        // is reported, and such a block takes no part in the overlap test.
        if (block.StartPos <= block.EndPos) {
            valid.push_back(b);
        } else if (warnings.Wanted()) {
            warnings.Add(layer.BlockLine(b), describe(b) + " ends at " + Seconds(block.EndPos) +
                                                 " before it starts at " + Seconds(block.StartPos) +
                                                 ": it never runs");
        }
    }
    // Sorted by start, each block meets the one reaching furthest among those before it.
    std::sort(valid.begin(), valid.end(), [&layer](int32_t a, int32_t b) {
        const TDemoBlock& x = layer.Blocks()[a];
        const TDemoBlock& y = layer.Blocks()[b];
        // Equal starts fall back to the index, because std::sort does not keep the order of equal
        // elements and the warnings should come out the same each time.
        return x.StartPos != y.StartPos ? x.StartPos < y.StartPos : a < b;
    });
    int32_t furthest = -1;
    for (const int32_t b : valid) {
        const TDemoBlock& block = layer.Blocks()[b];
        // With blocks 0..100, 10..20 and 50..60, the third is compared with the first, not with
        // its neighbour that ended at 20, and so is found. Touching ends count as overlap: 0..100
        // and 100..200 share position 100.
        if (furthest != -1 && block.StartPos <= layer.Blocks()[furthest].EndPos &&
            warnings.Wanted()) {
            // Sorting by start can put a later block first, so the pair is put back in file order:
            // the lower number is the one that counts, and the warning goes to the line of the
            // higher.
            const int32_t first = std::min(b, furthest);
            const int32_t second = std::max(b, furthest);
            warnings.Add(layer.BlockLine(second),
                         describe(second) + " overlaps " + describe(first) +
                             ": where both cover the position, only block " +
                             std::to_string(first) + " counts");
        }
        // On equal ends the earlier one in the sorted order stays.
        if (furthest == -1 || block.EndPos > layer.Blocks()[furthest].EndPos) {
            furthest = b;
        }
    }
}

} // namespace

std::vector<TDemoWarning> CheckDemo(const TDemo& demo) {
    const std::vector<TSite> sites = Sites(demo);
    const TNames names = Names(demo, sites);
    TWarnings warnings;

    // In file order: the start-up commands, then each layer's lines, blocks and block content.
    size_t next = 0;
    // `next` runs on through all the loops and never goes back, so the sites must come grouped:
    // layer -1 first, then 0, 1 and so on. A site out of that order would stop the walk there.
    for (; next < sites.size() && sites[next].Layer == -1; ++next) {
        CheckCommand(demo, sites[next], names, warnings);
    }
    for (int32_t l = 0; l <= demo.Layers->Count(); ++l) {
        for (; next < sites.size() && sites[next].Layer == l; ++next) {
            CheckCommand(demo, sites[next], names, warnings);
        }
        const TDemoLayer& layer = demo.Layers->Items(l);
        CheckBlocks(layer, warnings);
        for (int32_t k = 0; k <= layer.BlockContentCount(); ++k) {
            const std::string& entry = layer.BlockContent()[k];
            // An entry without a space is taken whole as the instance name, since find then
            // returns npos and substr keeps everything.
            if (!entry.empty()) {
                // The scheduler sends "SendBlockInfo ENTRY ...": the entry's first word names
                // the instance.
                CheckInstanceName(entry.substr(0, entry.find(' ')),
                                  "block content: ", layer.BlockContentLine(k), names, warnings);
            }
        }
    }

    TDemoSummary summary;
    FindEnd(demo, sites, summary);
    if (summary.End == TDemoSummary::TEnd::Never && warnings.Wanted()) {
        warnings.Add(0, "no Exit is ever reached, so the demo plays until Escape: put Exit in a "
                        "layer with a block the timeline reaches");
    }
    return warnings.Take();
}

std::string Placed(const std::string& file, const TDemoWarning& warning) {
    return file + (warning.Line > 0 ? ":" + std::to_string(warning.Line) : "") + ": " +
           warning.Text;
}

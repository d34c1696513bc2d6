/*
 * Splits a command line into words and runs it: a known verb acts on the demo, and otherwise the
 * first word is looked up as an instance whose method is called. Create uses the plug-in that the
 * last SelectPlugin chose, so their order matters. Unknown instance names are passed over
 * silently.
 */
#include "player/core/interpreter.h"

#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/verbs.h"

// "ship move 1, 2" gives "ship", "move" and "1,2". Two spaces after the first word make the second
// word empty: "ship  move 1" gives "ship", "" and "move1".
TCommandParts SplitCommand(const std::string& line) {
    TCommandParts parts;
    const size_t firstSpace = line.find(' ');
    if (firstSpace == std::string::npos) {
        parts.FirstWord = line;
        return parts;
    }
    parts.FirstWord = line.substr(0, firstSpace);
    const size_t secondStart = firstSpace + 1;
    const size_t secondSpace = line.find(' ', secondStart);
    if (secondSpace == std::string::npos) {
        parts.SecondWord = line.substr(secondStart);
        return parts;
    }
    parts.SecondWord = line.substr(secondStart, secondSpace - secondStart);
    for (size_t i = secondSpace + 1; i < line.size(); ++i) {
        if (line[i] != ' ') {
            parts.Rest += line[i];
        }
    }
    return parts;
}

void TDemo::RunCommand(const std::string& line) {
    if (line.empty() || !Active) {
        return;
    }
    const TCommandParts parts = SplitCommand(line);
    const std::string& verb = parts.FirstWord;
    // Verbs are tried first, so an instance named like a verb cannot be called by its name.
    switch (VerbOf(verb)) {
    case TVerb::SelectPlugin:
        SelectedPlugin = parts.SecondWord;
        return;
    case TVerb::Create:
        Instances->AddInstance(SelectedPlugin, parts.SecondWord);
        return;
    case TVerb::Tempo:
        // Read before the demo starts (TDemoSync::Load): the tempo is the demo's, not a step.
        return;
    case TVerb::Exit:
        ExitRequested = true;
        return;
    case TVerb::Call:
        RunLayerByName(parts.SecondWord);
        return;
    case TVerb::SendBlockInfo: {
        const int32_t index = Instances->IndexOf(parts.SecondWord);
        if (index != -1) {
            const TDemoInstance& instance = Instances->Items(index);
            // -1 keeps the line of the command being run, so a report from the plug-in names that
            // line.
            const THostPlaceScope place(-1, PluginDisplayName(instance.PluginName));
            instance.Plugin.GetBlockInfo(parts.Rest.c_str());
        }
        return;
    }
    case TVerb::DoStack: {
        const int32_t index = Layers->IndexOf(parts.SecondWord);
        if (index != -1) {
            RunLayerContent(index);
        }
        return;
    }
    case TVerb::None:
        break;
    }
    // An instance call: INSTANCE METHOD ARGUMENTS.
    const int32_t index = Instances->IndexOf(verb);
    if (index == -1) {
        return;
    }
    const TDemoInstance& instance = Instances->Items(index);
    const THostPlaceScope place(-1, PluginDisplayName(instance.PluginName));
    const TPlugin& plugin = instance.Plugin;
    // Execute gets the method's name ahead of CallMethod, and gets it even when it is empty, where
    // no CallMethod follows.
    plugin.Execute(parts.SecondWord.c_str());
    if (!parts.SecondWord.empty()) {
        // Arguments without a '$' go through unchanged; the others are filled in for the current
        // time on each run.
        if (parts.Rest.find('$') == std::string::npos) {
            plugin.CallMethod(parts.SecondWord, parts.Rest.c_str());
        } else {
            const std::string text = Sync->Substitute(parts.Rest, CurrentTime());
            plugin.CallMethod(parts.SecondWord, text.c_str());
        }
    }
}

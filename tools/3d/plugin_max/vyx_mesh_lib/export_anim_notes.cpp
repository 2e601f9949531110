// Note tracks: the notes of the exported node as string keys, and the skeleton spawn script
// compiled from the spawn and kill commands written in the notes of any exported node.
#include <cstdio>

#include "export_vyx.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The node's default note track, or null.
DefNoteTrack* defaultNoteTrack(INode& node)
{
	NoteTrack* notes = node.NumNoteTracks() > 0 ? node.GetNoteTrack(0) : nullptr;
	// Only the first track is looked at, so a node whose first note track is of another class
	// counts as having no notes.
	if (!notes || notes->ClassID() != NOTETRACK_CLASS_ID)
		return nullptr;
	return dynamic_cast<DefNoteTrack*>(notes);
}

void insertString(CTrackKeyFramerConstString& track, const std::string& text, float time)
{
	CKey<std::string> key;
	key.Value = text;
	track.insertKey(key, time);
}

bool isCommand(const std::string& word)
{
	return word == "wspawn" || word == "lspawn" || word == "wkill" || word == "lkill";
}

} // namespace

ITrack* buildNoteTrack(INode& node)
{
	DefNoteTrack* notes = defaultNoteTrack(node);
	if (!notes)
		return nullptr;
	auto* track = new CTrackKeyFramerConstString;
	float first = 0.f, last = 0.f;
	for (int i = 0; i < notes->keys.Count(); ++i)
	{
		const NoteKey* key = notes->keys[i];
		if (!key)
			continue;
		const float time = ticksToSeconds(key->time);
		if (i == 0)
			first = time;
		last = time;
		insertString(*track, key->note, time);
	}
	// The range runs from the first key's time to the last key's; a track without keys gets [0,
	// 0].
	track->setRange(first, last);
	return track;
}

void addNoteTrack(CAnimation& animation, INode& node)
{
	if (ITrack* track = buildNoteTrack(node))
		animation.addTrack("NoteTrack", track);
}

void CSpawnScriptBuild::addNodeNotes(CSpawnScriptBuild& build, INode& node)
{
	DefNoteTrack* notes = defaultNoteTrack(node);
	if (!notes)
		return;
	CBoneNotes bone;
	bone.BoneName = CExportVyx::getName(node);
	for (int i = 0; i < notes->keys.Count(); ++i)
		if (const NoteKey* key = notes->keys[i])
			bone.Notes.push_back(CNoteKey{key->note, ticksToSeconds(key->time)});
	// Nodes without notes leave no entry, so compile can stop at once when Bones is empty.
	if (!bone.Notes.empty())
		build.Bones.push_back(std::move(bone));
}

// A key holds the whole state at its time, not a change: one line for each living instance, such
// as "objw 0 tree.shape". With nothing alive the text is empty, and that key must still be written
// to end the earlier objects.
void buildSpawnScriptKey(float time, const CSpawnScriptBuild::TInstanceMap& instances, ITrack& track, bool& keyAtZero)
{
	std::string script;
	for (const auto& [key, state] : instances)
	{
		if (!state.Alive)
			continue;
		if (key.Command == "lspawn")
			script += "objl " + std::to_string(state.Id) + " " + key.Shape + " " + key.Bone + "\n";
		else
			script += "objw " + std::to_string(state.Id) + " " + key.Shape + "\n";
	}
	insertString(static_cast<CTrackKeyFramerConstString&>(track), script, time);
	if (time == 0.f)
		keyAtZero = true;
}

void CSpawnScriptBuild::compile(CAnimation& animation, const char* prefix)
{
	if (Bones.empty())
		return;
	TInstanceMap instances;
	// Sorts the events of all bones by time; events at equal times keep the order they were
	// inserted in.
	std::multimap<float, CInstanceKey> events;
	uint32 nextId = 0;
	for (const CBoneNotes& bone : Bones)
		for (const CNoteKey& note : bone.Notes)
		{
			// Made anew for each note, so a command repeated within one note counts once but may
			// return in a later note.
			std::set<CInstanceKey> seen;
			std::vector<std::string> lines;
			splitStringNonEmpty(note.Text, "\n", lines);
			for (std::string& line : lines)
			{
				// A carriage return left at the end of a line would become part of the shape name.
				std::erase(line, '\r');
				std::vector<std::string> words;
				splitStringNonEmpty(line, " ", words);
				if (words.size() < 2 || !isCommand(words[0]))
					continue;
				CInstanceKey key;
				key.Command = words[0];
				key.Shape = toLower(words[1]);
				// "wspawn Tree" gives "tree.shape"; a name that already has a dot keeps its
				// extension.
				if (key.Shape.find('.') == std::string::npos)
					key.Shape += ".shape";
				key.Bone = bone.BoneName;
				if (!seen.insert(key).second)
					continue;
				// Only spawns create instances, and a later spawn of the same key reuses its id.
				if ((key.Command == "wspawn" || key.Command == "lspawn") && !instances.count(key))
					instances[key].Id = nextId++;
				events.emplace(note.Time, key);
			}
		}
	if (events.empty())
		return;

	auto* track = new CTrackKeyFramerConstString;
	bool keyAtZero = false;
	float previous = events.begin()->first;
	for (auto it = events.begin(); it != events.end(); ++it)
	{
		// The key for a time is written once the next time is reached, so events at 1, 1 and 2
		// seconds give two keys.
		if (it != events.begin() && it->first != previous)
			buildSpawnScriptKey(previous, instances, *track, keyAtZero);
		previous = it->first;
		CInstanceKey key = it->second;
		bool spawn = true;
		if (key.Command == "wkill" || key.Command == "lkill")
		{
			// Instances are stored under their spawn command, so a kill must be renamed to find
			// its target. One that matches no spawn changes no state.
			key.Command = key.Command == "wkill" ? "wspawn" : "lspawn";
			spawn = false;
		}
		const auto found = instances.find(key);
		if (found != instances.end())
			found->second.Alive = spawn;
	}
	// The loop writes a group only when a later one starts, which leaves the last group to this
	// call.
	buildSpawnScriptKey(previous, instances, *track, keyAtZero);
	if (!keyAtZero)
		insertString(*track, std::string(), 0.f);
	animation.addTrack(std::string(prefix) + "spawn_script", track);

	std::string lastShape;
	bool any = false;
	// Only neighbouring entries are compared, so the map's order decides which repeats are
	// dropped.
	for (const auto& entry : instances)
		if (!any || entry.first.Shape != lastShape)
		{
			animation.addSSSShape(entry.first.Shape);
			lastShape = entry.first.Shape;
			any = true;
		}
}

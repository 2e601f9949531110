/*
 * Keeps the models attached to a skeleton in step with a text script, one model per line. update
 * compares the script with its cached copy and, on a change, parseCache deletes the models whose
 * lines are gone and requests those for new lines. Requests run at once, or are handed to the
 * scene while it is rendering, so execute checks again that its entry still exists and still
 * belongs to the same line. reset empties everything and must come before destruction.
 */
#include "vyx/3d/skeleton_spawn_script.h"

#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Pieces between separators, empty ones dropped.
std::vector<std::string> splitDropEmpty(const std::string& text, char sep)
{
	// A text of separators only, or an empty one, gives an empty list. "a  b" cut at spaces gives
	// "a" and "b".
	std::vector<std::string> out;
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find(sep, start);
		if (end == std::string::npos)
			end = text.size();
		if (end > start)
			out.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return out;
}

// The rest of the line from its word of that index on, as written.
std::string restFromWord(const std::string& line, size_t wordIndex)
{
	// For "objl id shape my bone" and index 3 the result is "my bone". A line with too few words
	// gives an empty string.
	size_t pos = 0;
	for (size_t w = 0;; ++w)
	{
		pos = line.find_first_not_of(' ', pos);
		if (pos == std::string::npos)
			return std::string();
		if (w == wordIndex)
			return line.substr(pos);
		pos = line.find(' ', pos);
		if (pos == std::string::npos)
			return std::string();
	}
}

} // namespace

CSkeletonSpawnScript::~CSkeletonSpawnScript()
{
	// Deleting the models needs a scene, which the destructor does not have.
	vxassert(_Instances.empty());
}

void CSkeletonSpawnScript::update(CSkeletonModel* skeleton)
{
	if (!skeleton)
		return;
	if (_Cache != skeleton->getSpawnScript())
	{
		_Cache = skeleton->getSpawnScript();
		parseCache(skeleton->getOwnerScene(), skeleton);
	}
	// Done on each update, not just on a script change, since the spawn matrix can change while
	// the script stays the same.
	for (CInstance& inst : _Instances)
		if (inst.Model && inst.PS)
			inst.PS->setUserMatrix(skeleton->getSpawnOriginMatrix());
}

void CSkeletonSpawnScript::reset(CScene* scene)
{
	if (_Cache.empty())
		return;
	_Cache.clear();
	// With the cache empty no line matches, so every entry is removed. No line is left to add
	// either, which is why the skeleton may be null here.
	parseCache(scene, nullptr);
}

void CSkeletonSpawnScript::addModelRequest(const CModelRequest& req, CScene* scene)
{
	if (scene && scene->isRendering())
		scene->addSpawnScriptModelRequest(req);
	else
		CModelRequest(req).execute();
}

// Compares whole lines, so an unchanged line keeps its model and a line with any edit gets a new
// one. Old entries are removed first and the kept ones close up, which changes their indices.
void CSkeletonSpawnScript::parseCache(CScene* scene, CSkeletonModel* skeleton)
{
	vxassert(scene);
	vxassert(_Cache.empty() || skeleton);
	if (!scene || (!_Cache.empty() && !skeleton))
		return;

	const std::vector<std::string> lines = splitDropEmpty(_Cache, '\n');
	std::vector<bool> toRemove(_Instances.size(), true);
	std::vector<bool> toAdd(lines.size(), true);
	for (size_t i = 0; i < _Instances.size(); ++i)
		for (size_t j = 0; j < lines.size(); ++j)
			if (lines[j] == _Instances[i].ScriptLine)
			{
				toRemove[i] = false;
				toAdd[j] = false;
			}

	std::vector<CInstance> kept;
	kept.reserve(_Instances.size());
	for (size_t i = 0; i < _Instances.size(); ++i)
	{
		if (!toRemove[i])
		{
			kept.push_back(_Instances[i]);
			continue;
		}
		if (CTransform* model = _Instances[i].Model)
		{
			// Shape instances and plain transforms are deleted through different scene calls.
			if (auto* shapeModel = dynamic_cast<CTransformShape*>(model))
				scene->deleteInstance(shapeModel);
			else
				scene->deleteModel(model);
		}
	}
	_Instances.swap(kept);

	for (size_t j = 0; j < lines.size(); ++j)
	{
		if (!toAdd[j])
			continue;
		// A line is "objw", a word, a shape, or "objl", a word, a shape and a bone. The second
		// word is not used for spawning, but changing it makes a different line and so a new
		// model. Other lines are skipped.
		const std::vector<std::string> words = splitDropEmpty(lines[j], ' ');
		if (words.size() < 3)
			continue;
		const bool world = words[0] == "objw";
		const bool local = words[0] == "objl" && words.size() >= 4;
		if (!world && !local)
			continue;
		CInstance inst;
		inst.ScriptLine = lines[j];
		// The entry has to be in the list before the request is made, because execute may run at
		// once and looks it up by index.
		_Instances.push_back(inst);

		CModelRequest req;
		req.Shape = words[2];
		req.Skel = skeleton;
		req.InstanceId = uint32(_Instances.size() - 1);
		req.ScriptLine = lines[j];
		if (world)
		{
			req.BoneId = 0;
			req.SpawnToWorld = true;
		}
		else
		{
			// The bone name runs to the end of the line, spaces included.
			req.BoneId = skeleton->getBoneIdByName(restFromWord(lines[j], 3));
			req.SpawnToWorld = false;
			// An unknown bone keeps its entry, empty until the line goes.
			if (req.BoneId < 0)
				continue;
		}
		addModelRequest(req, scene);
	}
}

void CSkeletonSpawnScript::CModelRequest::execute()
{
	CSkeletonModel* skel = Skel;
	// A request can run well after it was made, so nothing it refers to is taken for granted.
	if (!skel)
		return;
	std::vector<CInstance>& instances = skel->_SpawnScript._Instances;
	if (InstanceId >= instances.size())
		return;
	CInstance& inst = instances[InstanceId];
	// The script changed meanwhile: this is another line's entry.
	if (inst.ScriptLine != ScriptLine)
		return;
	// The entry is already filled, so a second model would replace the first without deleting it.
	if (inst.Model)
		return;
	CScene* scene = skel->getOwnerScene();
	if (!scene)
		return;
	CTransformShape* model = scene->createInstance(Shape);
	// Stored even if the creation failed. The empty entry still matches its line, so the same line
	// is not tried again until it leaves the script.
	inst.Model = model;
	// Null for models that are not particle systems; update passes the spawn matrix only to those
	// that are.
	inst.PS = dynamic_cast<CParticleSystemModel*>(model);
	if (!model)
		return;
	skel->stickObject(model, uint(BoneId));
	model->setStateFlag(CTransform::IsStickedToSpawnOrigin, SpawnToWorld);
}

} // namespace VX3D

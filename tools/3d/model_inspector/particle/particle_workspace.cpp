/*
 * Turns the entries of a workspace file into live, editable particle systems and back. Loading the
 * workspace brings in paths and names alone; a node's system enters the scene when loadPS or
 * createEmptyPS runs, and both go through instanciate, adopt and setup. A loaded node owns its
 * model and a private shape bank, which is put into the scene just while that model is created or
 * deleted. Nodes reach fonts, viewer and callback through the workspace that init gave them, so
 * init comes before other use. Changes to a system and changes to the list are tracked by separate
 * flags, matching the two kinds of file.
 */
#include "particle_workspace.h"

#include <algorithm>
#include <memory>

#include "message_helpers.h"
#include "inspector.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/path.h"
#include "ui/windows.h"

using namespace VX3D;
using namespace VXMISC;

namespace VXMI
{

namespace
{

// Folds A to Z only, independent of the locale: "Fire.PS" equals "fire.ps", while accented letters
// must match exactly. The size test comes first because std::equal reads as many characters from b
// as a has.
bool sameNoCase(const std::string& a, const std::string& b)
{
	return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
	                                          [](char x, char y) {
		                                          return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) ==
		                                                 (y >= 'A' && y <= 'Z' ? char(y - 'A' + 'a') : y);
	                                          });
}

std::string withBackslashes(std::string s)
{
	std::replace(s.begin(), s.end(), '/', '\\');
	return s;
}

} // namespace

// _Old is taken in the initialiser list, before the body replaces the bank. Guards may nest, as
// each puts back the bank it found. The bank is not owned here and has to outlive the scope.
CSceneShapeBank::CSceneShapeBank(CScene& scene, CShapeBank* bank) : _Scene(scene), _Old(scene.getShapeBank())
{
	scene.setShapeBank(bank);
}

CSceneShapeBank::~CSceneShapeBank()
{
	_Scene.setShapeBank(_Old);
}

std::string withSlashes(std::string path)
{
	std::replace(path.begin(), path.end(), '\\', '/');
	return path;
}

// -------------------------------------------------------------------------------------------
// Node

CParticleWorkspace::CNode::~CNode()
{
	unload();
}

void CParticleWorkspace::CNode::init(CParticleWorkspace* ws)
{
	vxassert(ws);
	_WS = ws;
}

std::string CParticleWorkspace::CNode::getFilename() const
{
	vxassert(_WS);
	return CFile::getFilename(_RelativePath);
}

// With the folder "C:\fx\" and the relative path "..\a.ps" this gives "C:/a.ps". A path that
// addNode had to keep absolute, such as one on another drive, comes out as itself, because
// PathCombineA ignores the folder then. If the combination fails, the relative path is returned
// instead.
std::string CParticleWorkspace::CNode::getFullPath() const
{
	vxassert(_WS);
	const std::string dir = _WS ? _WS->getWindowsPath() : std::string();
	char out[MAX_PATH];
	if (!::PathCombineA(out, dir.c_str(), _RelativePath.c_str()))
		return withSlashes(_RelativePath);
	return withSlashes(out);
}

// Marks the workspace and not the node: the animation name is written to the workspace file by
// serial, not to the particle system's own file.
void CParticleWorkspace::CNode::setTriggerAnim(const std::string& name)
{
	vxassert(_WS);
	if (name == _TriggerAnim)
		return;
	_WS->setModified(true);
	_TriggerAnim = name;
}

// Notifies on a change of value only, so a value editor may call it at each edit without flooding
// the listener. The workspace's own flag stays as it is.
void CParticleWorkspace::CNode::setModified(bool modified)
{
	vxassert(_WS);
	if (modified == _Modified)
		return;
	_Modified = modified;
	_WS->nodeModified(*this);
}

// The file name is the key under which the caller added the shape to the bank, so both must use
// getFilename. The guard lasts until return, so that an instance of the wrong type is also deleted
// while its own bank is in place. The caller still owns the bank.
CParticleSystemModel* CParticleWorkspace::CNode::instanciate(CShapeBank* bank, bool requireParticleSystem)
{
	CScene& scene = *CVYXU::Scene;
	CSceneShapeBank swap(scene, bank);
	CTransformShape* instance = scene.createInstance(getFilename());
	if (!instance)
		return nullptr;
	auto* psm = dynamic_cast<CParticleSystemModel*>(instance);
	if (!psm && requireParticleSystem)
	{
		scene.deleteInstance(instance);
		return nullptr;
	}
	return psm;
}

// The order matters. The new model is set up while the old one still stands, then unload frees the
// old model and bank and nulls the fields, and only then are the new pointers stored; storing them
// earlier would make unload delete the new system. The node takes over both arguments.
void CParticleWorkspace::CNode::adopt(CParticleSystemModel* psm, CShapeBank* bank)
{
	setup(*psm);
	unload();
	_PSM = psm;
	_PS = psm->getPS();
	_ShapeBank = bank;
	// Directly: a fresh system is no change of the user's.
	_Modified = false;
}

bool CParticleWorkspace::CNode::loadPS()
{
	vxassert(_WS);
	if (!CVYXU::Scene)
		return false;
	// The shape is held here until the bank takes it, so a throw while reading frees it. The inner
	// block closes the file before the scene is involved.
	std::unique_ptr<IShape> shape;
	{
		CIFile file;
		const std::string path = getFullPath();
		if (!file.open(path))
			throw EFile(path, notOpenedText(path));
		// So that the textures beside the system are found, as merging one finds them.
		CPath::addSearchPath(CFile::getPath(path), false, true, nullptr);
		CShapeStream ss;
		ss.serial(file);
		shape.reset(ss.getShapePointer());
	}
	// A system that does not read throws here, not from the scene at the next frame.
	CModelInspector::readSystemOnce(shape.get());
	// Ownership moves in steps: the shape goes to the bank, and the bank goes to the node in
	// adopt. If no particle system comes out, the unique_ptr deletes the bank and the node keeps
	// what it had.
	auto bank = std::make_unique<CShapeBank>();
	bank->add(getFilename(), shape.release());
	CParticleSystemModel* psm = instanciate(bank.get(), true);
	if (!psm)
		return false;
	adopt(psm, bank.release());
	return true;
}

// Takes the same route as loadPS with a shape built in memory, and registers it under the node's
// file name, so the relative path has to be set beforehand.
void CParticleWorkspace::CNode::createEmptyPS()
{
	vxassert(_WS);
	CParticleSystem emptyPS;
	auto* pss = new CParticleSystemShape;
	pss->buildFromPS(emptyPS);
	auto bank = std::make_unique<CShapeBank>();
	bank->add(getFilename(), pss);
	CParticleSystemModel* psm = instanciate(bank.get(), false);
	vxassert(psm);
	if (!psm)
		return;
	adopt(psm, bank.release());
}

// Works on the model passed in and reads nothing of the node but its workspace, which is why adopt
// can call it while the fields still describe the previous system.
void CParticleWorkspace::CNode::setup(CParticleSystemModel& psm)
{
	psm.setTransformMode(ITransformable::DirectMatrix);
	psm.setMatrix(CMatrix());
	vxassert(_WS->getModelInspector());
	psm.setEditionMode(true);
	// Each user parameter is cut off from its global value, so that the values set on this model
	// are the ones that count.
	for (uint32 k = 0; k < CParticleSystemModel::MaxPSUserParam; ++k)
		psm.bypassGlobalUserParamValue(k, true);
	// With automatic timing off and the elapsed time at zero, the system stands still until a time
	// step is set from outside.
	psm.enableAutoGetEllapsedTime(false);
	psm.setEllapsedTime(0.f);
	psm.hide();
	if (CTransform* root = _WS->getModelInspector()->getRootTransform())
		root->hrcLinkSon(&psm);
	CParticleSystem* ps = psm.getPS();
	vxassert(ps);
	if (!ps)
		return;
	ps->setFontManager(_WS->getFontManager());
	ps->setFontGenerator(_WS->getFontGenerator());
	ps->stopSound();
	if (psm.Shape && CVYXU::Driver)
		psm.Shape->flushTextures(*CVYXU::Driver, 0);
}

// The model goes before the bank, since it was made from a shape in that bank. Safe to repeat: the
// pointers are nulled and deleting a null bank does nothing. The snapshot is cleared because it
// describes the system that goes. The parent names stay, so restickAllObjects can attach a system
// loaded later.
void CParticleWorkspace::CNode::unload()
{
	if (_PSM && CVYXU::Scene)
	{
		CSceneShapeBank swap(*CVYXU::Scene, _ShapeBank);
		CVYXU::Scene->deleteInstance(_PSM);
	}
	_PSM = nullptr;
	delete _ShapeBank;
	_ShapeBank = nullptr;
	_PS = nullptr;
	_ParentSkel = nullptr;
	_InitialPos.clear();
}

void CParticleWorkspace::CNode::savePS()
{
	savePSAs(getFullPath());
}

// Writes a shape built from the live system, so edits made since loading are included. A node
// without a system writes nothing and raises no error. The modified flag and the relative path are
// left alone, so saving under another name does not redirect the node.
void CParticleWorkspace::CNode::savePSAs(const std::string& fullPath)
{
	vxassert(_WS);
	if (!_PS)
		return;
	CParticleSystemShape pss;
	pss.buildFromPS(*_PS);
	CShapeStream ss(&pss);
	COFile file;
	if (!file.open(fullPath, false, false, true))
		throw EFile(fullPath, openForWriteFailedText(fullPath, errno));
	ss.serial(file);
	file.close();
}

void CParticleWorkspace::CNode::stickPSToSkeleton(CSkeletonModel* skel, uint32 bone, const std::string& parentSkelName,
                                                  const std::string& parentBoneName)
{
	vxassert(_WS);
	if (!_PSM)
		return;
	// Detaches from any earlier skeleton first. This also clears the stored names, so the new ones
	// must be assigned after it.
	unstickPSFromSkeleton();
	_ParentSkelName = parentSkelName;
	_ParentBoneName = parentBoneName;
	if (skel)
	{
		skel->stickObject(_PSM, bone);
		// Identity, because the model is now placed relative to the bone: the system sits exactly
		// on it.
		_PSM->setMatrix(CMatrix());
		_ParentSkel = skel;
	}
	if (_WS->getModificationCallback())
		_WS->getModificationCallback()->onNodeSkelParentChanged(*this);
}

// Clears the names even when no system is loaded. A caller that wants to keep the link has to copy
// them first, as restickAllObjects does. The callback is not told from here.
void CParticleWorkspace::CNode::unstickPSFromSkeleton()
{
	vxassert(_WS);
	_ParentSkelName.clear();
	_ParentBoneName.clear();
	if (!_PSM)
		return;
	if (CSkeletonModel* skel = _ParentSkel)
	{
		skel->detachSkeletonSon(_PSM);
		// Back under the viewer's root, so that the scene matrix applies again.
		if (CTransform* root = _WS->getModelInspector() ? _WS->getModelInspector()->getRootTransform() : nullptr)
			root->hrcLinkSon(_PSM);
	}
	_ParentSkel = nullptr;
}

void CParticleWorkspace::CNode::memorizeState()
{
	vxassert(_WS);
	if (!_PS)
		return;
	_InitialPos.copySystemInitialPos(_PS);
}

void CParticleWorkspace::CNode::restoreState()
{
	vxassert(_WS);
	if (!_PS)
		return;
	_InitialPos.restoreSystem();
}

// Takes an element that leaves the system out of the snapshot too, so that restoreState does not
// reach for it. Without a snapshot there is nothing to do.
void CParticleWorkspace::CNode::removeLocated(CPSLocated* loc)
{
	vxassert(_WS);
	if (_InitialPos.isStateMemorized())
		_InitialPos.removeLocated(loc);
}

void CParticleWorkspace::CNode::removeLocatedBindable(CPSLocatedBindable* lb)
{
	vxassert(_WS);
	if (_InitialPos.isStateMemorized())
		_InitialPos.removeLocatedBindable(lb);
}

// One routine reads and writes, so the order of the fields is the file format. Version 0 holds the
// path, 1 adds the animation, 2 the parent names; reading a version 1 file leaves the parent names
// empty. A new field needs a higher version and its own test at the end.
void CParticleWorkspace::CNode::serial(IStream& f)
{
	const uint32 version = f.serialVersion(2);
	f.xmlPush("RELATIVE_PATH");
	f.serial(_RelativePath);
	f.xmlPop();
	if (version >= 1)
	{
		f.xmlPush("TRIGGER_ANIMATION");
		f.serial(_TriggerAnim);
		f.xmlPop();
	}
	if (version >= 2)
	{
		f.xmlPush("PARENT_SKEL_NAME");
		f.serial(_ParentSkelName);
		f.xmlPop();
		f.xmlPush("PARENT_BONE_NAME");
		f.serial(_ParentBoneName);
		f.xmlPop();
	}
}

// -------------------------------------------------------------------------------------------
// Workspace

CParticleWorkspace::~CParticleWorkspace()
{
	// No callback while the nodes go.
	_ModificationCallback = nullptr;
	// _Nodes is the first member and would be destroyed last; clearing it here lets the nodes go
	// while the rest of the workspace still exists.
	_Nodes.clear();
}

// To be called once. It only stores what it is given: load reads the file, and the pointers are
// not owned.
void CParticleWorkspace::init(CModelInspector* ov, const std::string& filename, CFontManager* fontManager,
                              CFontGenerator* fontGenerator)
{
	vxassert(!_OV);
	vxassert(ov);
	_OV = ov;
	_Filename = filename;
	_FontManager = fontManager;
	_FontGenerator = fontGenerator;
}

void CParticleWorkspace::setName(const std::string& name)
{
	_Name = name;
	setModified(true);
}

std::string CParticleWorkspace::getPath() const
{
	const std::string dir = CFile::getPath(_Filename);
	if (dir.empty())
		return dir;
	return CPath::normalizePath(dir, true);
}

// For "C:/fx/a.pws" this is "C:\fx\". The directory test gets the slashed form, while the shell
// path functions get this one.
std::string CParticleWorkspace::getWindowsPath() const
{
	std::string dir = withBackslashes(getPath());
	if (!dir.empty() && dir.back() != '\\' && CFile::isDirectory(withSlashes(dir)))
		dir += '\\';
	return dir;
}

sint32 CParticleWorkspace::getIndexFromNode(CNode* node) const
{
	vxassert(node);
	vxassert(node && node->getWorkspace() == this);
	for (uint32 k = 0; k < _Nodes.size(); ++k)
		if (_Nodes[k] == node)
			return sint32(k);
	return -1;
}

// The new node is only listed: its system still has to be loaded or created.
CParticleWorkspace::CNode* CParticleWorkspace::addNode(const std::string& filenameWithFullPath)
{
	vxassert(_OV);
	const std::string name = CFile::getFilename(filenameWithFullPath);
	for (const CSmartPtr<CNode>& node : _Nodes)
		if (sameNoCase(node->getFilename(), name))
			return nullptr;
	const std::string dir = getWindowsPath();
	char out[MAX_PATH];
	// The full path stands when no relative one exists, as between two drives.
	std::string relative = filenameWithFullPath;
	if (::PathRelativePathToA(out, dir.c_str(), ::FILE_ATTRIBUTE_DIRECTORY, filenameWithFullPath.c_str(), 0))
		relative = out;
	// A single leading backslash would make PathCombineA start from the root of the drive, so
	// "\fire.ps" becomes "fire.ps". Two of them begin a network path and are kept.
	if (relative.size() > 1 && relative[0] == '\\' && relative[1] != '\\')
		relative.erase(0, 1);
	CSmartPtr<CNode> node = new CNode;
	node->init(this);
	node->setRelativePath(relative);
	_Nodes.push_back(node);
	setModified(true);
	return node;
}

// Dropping the list's counted pointer destroys the node, and with it the model in the scene,
// unless someone else holds a reference. A raw pointer to the node must not be used afterwards.
void CParticleWorkspace::removeNode(uint32 index)
{
	vxassert(index < _Nodes.size());
	if (index >= _Nodes.size())
		return;
	_Nodes.erase(_Nodes.begin() + index);
	setModified(true);
}

void CParticleWorkspace::removeNode(CNode* node)
{
	const sint32 index = getIndexFromNode(node);
	vxassert(index != -1);
	if (index != -1)
		removeNode(uint32(index));
}

// Expects a bare file name: the folder is not stripped here as addNode does, so a full path finds
// nothing.
bool CParticleWorkspace::containsFile(const std::string& filename) const
{
	for (const CSmartPtr<CNode>& node : _Nodes)
		if (sameNoCase(node->getFilename(), filename))
			return true;
	return false;
}

CParticleWorkspace::CNode* CParticleWorkspace::getNodeFromPS(CParticleSystem* ps) const
{
	for (const CSmartPtr<CNode>& node : _Nodes)
		if (node->getPSPointer() == ps)
			return node;
	return nullptr;
}

// Tells of unsaved particle systems only; isModified tells of the list, its name and the links.
bool CParticleWorkspace::isContentModified() const
{
	return std::any_of(_Nodes.begin(), _Nodes.end(), [](const CSmartPtr<CNode>& n) { return n->isModified(); });
}

void CParticleWorkspace::setModified(bool modified)
{
	if (modified == _Modified)
		return;
	_Modified = modified;
	if (_ModificationCallback)
		_ModificationCallback->onWorkspaceModifiedChanged(*this);
}

void CParticleWorkspace::nodeModified(CNode& node)
{
	vxassert(node.getWorkspace() == this);
	if (_ModificationCallback)
		_ModificationCallback->onNodeModifiedChanged(node);
}

// The predicate must be a strict order, false for a node against itself, as std::sort demands.
// Nodes it holds equal may end in either order. The workspace is marked modified even if nothing
// moved.
void CParticleWorkspace::sort(const ISort& predicate)
{
	// The order is found on positions and the nodes then handed over by swaps: the counted
	// pointers are never copied, so no count drops on the way. (Sorted in place, their copies made
	// g++ 12 warn of a use after free where none is: every node stays held by a slot or by the
	// sort's own copy.)
	std::vector<size_t> order(_Nodes.size());
	for (size_t i = 0; i < order.size(); ++i)
		order[i] = i;
	std::sort(order.begin(), order.end(),
	          [this, &predicate](size_t a, size_t b) { return predicate.before(*_Nodes[a], *_Nodes[b]); });
	std::vector<CSmartPtr<CNode>> sorted(_Nodes.size());
	// For nodes c, a, b the order is 1, 2, 0, so the new slots take a, b and c in turn. Each old
	// slot is visited once and left null.
	for (size_t i = 0; i < order.size(); ++i)
		sorted[i].swap(_Nodes[order[i]]);
	_Nodes.swap(sorted);
	setModified(true);
}

void CParticleWorkspace::restickAllObjects(CModelInspector* ov)
{
	for (const CSmartPtr<CNode>& node : _Nodes)
	{
		// Copies, not references: unsticking clears the node's own strings.
		const std::string skelName = node->getParentSkelName();
		const std::string boneName = node->getParentBoneName();
		node->unstickPSFromSkeleton();
		if (skelName.empty())
			continue;
		bool stuck = false;
		for (uint32 k = 0; ov && k < ov->getNumInstance() && !stuck; ++k)
		{
			CInstanceEntry* entry = ov->getInstance(k);
			auto* skel = entry ? dynamic_cast<CSkeletonModel*>(entry->TransformShape) : nullptr;
			if (!skel || entry->Saved.ShapeFilename != skelName)
				continue;
			// Several instances may share the shape name; one without the bone is passed over and
			// the search goes on.
			const sint32 bone = skel->getBoneIdByName(boneName);
			if (bone == -1)
				continue;
			node->stickPSToSkeleton(skel, uint32(bone), skelName, boneName);
			// Asked of the node, because sticking does nothing when no system is loaded. The names
			// are then put back below.
			stuck = node->getParentSkel() != nullptr;
		}
		// A skeleton missing from the scene keeps its names: saving the workspace keeps the link.
		if (!stuck)
		{
			node->_ParentSkelName = skelName;
			node->_ParentBoneName = boneName;
		}
	}
}

void CParticleWorkspace::save()
{
	COFile file;
	if (!file.open(_Filename, false, false, true))
		throw EFile(_Filename, openForWriteFailedText(_Filename, errno));
	{
		// The XML stream writes into the file, so it is flushed and destroyed before the file is
		// closed.
		COXml xml;
		xml.init(&file, "1.0");
		serial(xml);
		xml.flush();
	}
	file.close();
	setModified(false);
}

// Expects a workspace with no nodes yet, since reading appends to the list.
void CParticleWorkspace::load()
{
	CIFile file;
	if (!file.open(_Filename))
		throw EFile(_Filename, notOpenedText(_Filename));
	CIXml xml;
	xml.init(file);
	serial(xml);
	setModified(false);
}

void CParticleWorkspace::serial(IStream& f)
{
	f.xmlPush("PARTICLE_WORKSPACE");
	f.serialVersion(0);
	f.xmlPush("NAME");
	f.serial(_Name);
	f.xmlPop();
	f.xmlPush("PS_LIST");
	// Holds the count to write; when reading, the value from the file replaces it.
	uint32 numNodes = uint32(_Nodes.size());
	f.xmlPush("NUM_NODES");
	f.serial(numNodes);
	f.xmlPop();
	if (f.isReading())
	{
		// One node at a time: a count larger than the list runs out of nodes, never of memory.
		for (uint32 k = 0; k < numNodes; ++k)
		{
			CSmartPtr<CNode> node = new CNode;
			node->init(this);
			f.xmlPush("PROJECT_FILE");
			node->serial(f);
			f.xmlPop();
			// Added only once it has been read whole: if serial throws, the smart pointer frees
			// the partial node and the list never sees it.
			_Nodes.push_back(node);
		}
	}
	else
		for (const CSmartPtr<CNode>& node : _Nodes)
		{
			f.xmlPush("PROJECT_FILE");
			node->serial(f);
			f.xmlPop();
		}
	f.xmlPop();
	f.xmlPop();
}

} // namespace VXMI

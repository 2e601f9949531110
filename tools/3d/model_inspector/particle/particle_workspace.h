// The particle editor's workspace: a named list of particle-system files (.ps) edited together,
// kept in a small XML file (.pws). Each node knows where its file lies relative to the .pws,
// loads it into the viewer's scene as a hidden, editable model, saves it back, tracks unsaved
// changes, may be stuck to a skeleton bone, and snapshots its system around playback.
#ifndef VX_MI_PARTICLE_WORKSPACE_H
#define VX_MI_PARTICLE_WORKSPACE_H

#include <string>
#include <vector>

#include "ps_initial_pos.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "value_wrapper.h"

namespace VXMISC
{
class IStream;
}
namespace VX3D
{
class CFontGenerator;
class CFontManager;
class CParticleSystem;
class CParticleSystemModel;
class CPSLocated;
class CPSLocatedBindable;
class CScene;
class CShapeBank;
} // namespace VX3D

namespace VXMI
{

class CModelInspector;

// The scene's shape bank is this one until the end of the scope.
class CSceneShapeBank
{
public:
	CSceneShapeBank(VX3D::CScene& scene, VX3D::CShapeBank* bank);
	~CSceneShapeBank();
	CSceneShapeBank(const CSceneShapeBank&) = delete;
	CSceneShapeBank& operator=(const CSceneShapeBank&) = delete;

private:
	VX3D::CScene& _Scene;
	VX3D::CShapeBank* _Old;
};

// A path with one kind of separator, so that its parts split at the last one.
std::string withSlashes(std::string path);

class CParticleWorkspace
{
public:
	// The value editors mark and reach the edited system through the node.
	class CNode : public VXMISC::CRefCount, public IWorkspaceNode
	{
	public:
		~CNode() override;
		CNode(const CNode&) = delete;
		CNode& operator=(const CNode&) = delete;

		void init(CParticleWorkspace* ws);
		CParticleWorkspace* getWorkspace() const { return _WS; }
		VX3D::CParticleSystem* getPSPointer() const override { return _PS; }
		VX3D::CParticleSystemModel* getPSModel() const { return _PSM; }
		bool isLoaded() const { return _PS != nullptr; }

		const std::string& getRelativePath() const { return _RelativePath; }
		// Neither marks anything modified nor reloads.
		void setRelativePath(const std::string& path) { _RelativePath = path; }
		// What follows the last separator of the relative path.
		std::string getFilename() const;
		// The .ps file's absolute path ("." and ".." resolved), with "/" separators.
		std::string getFullPath() const;

		const std::string& getTriggerAnim() const { return _TriggerAnim; }
		void setTriggerAnim(const std::string& name);
		bool isModified() const { return _Modified; }
		void setModified(bool modified) override;
		bool isAutoCountStale() const { return _AutoCountStale; }
		void setAutoCountStale(bool stale) { _AutoCountStale = stale; }

		VX3D::CSkeletonModel* getParentSkel() const { return _ParentSkel; }
		const std::string& getParentSkelName() const { return _ParentSkelName; }
		const std::string& getParentBoneName() const { return _ParentBoneName; }

		// False when the file holds no particle system; file and format errors are thrown
		// before the scene is touched. On any return the scene's shape bank is the one it was,
		// and a node that held a system still holds it unless the new one replaced it.
		bool loadPS();
		// A loaded, unmodified, empty system; no file is read.
		void createEmptyPS();
		// Through a temporary file: a failure throws and keeps the old file.
		void savePS();
		void savePSAs(const std::string& fullPath);
		void unload();
		void setup(VX3D::CParticleSystemModel& psm);

		// Nothing on a node that is not loaded; a null skeleton stores the names only.
		void stickPSToSkeleton(VX3D::CSkeletonModel* skel, VXMISC::uint32 bone, const std::string& parentSkelName,
		                       const std::string& parentBoneName);
		void unstickPSFromSkeleton();

		// The initial state around playback.
		void memorizeState();
		void restoreState();
		bool isStateMemorized() const { return _InitialPos.isStateMemorized(); }
		void removeLocated(VX3D::CPSLocated* loc);
		void removeLocatedBindable(VX3D::CPSLocatedBindable* lb);
		const CPSInitialPos& getInitialPos() const { return _InitialPos; }

		void serial(VXMISC::IStream& f);

	private:
		friend class CParticleWorkspace;
		CNode() = default;
		// Puts a model of the shape in the bank into the scene, or gives null (nothing kept).
		VX3D::CParticleSystemModel* instanciate(VX3D::CShapeBank* bank, bool requireParticleSystem);
		void adopt(VX3D::CParticleSystemModel* psm, VX3D::CShapeBank* bank);

		std::string _TriggerAnim;
		VX3D::CParticleSystem* _PS = nullptr;
		VX3D::CParticleSystemModel* _PSM = nullptr;
		VX3D::CShapeBank* _ShapeBank = nullptr;
		std::string _RelativePath;
		CPSInitialPos _InitialPos;
		bool _Modified = false;
		CParticleWorkspace* _WS = nullptr;
		VXMISC::CRefPtr<VX3D::CSkeletonModel> _ParentSkel;
		bool _AutoCountStale = false;
		std::string _ParentSkelName;
		std::string _ParentBoneName;
	};

	// The one listener of the workspace's changes.
	class IModificationCallback
	{
	public:
		virtual void onWorkspaceModifiedChanged(CParticleWorkspace& pw) = 0;
		virtual void onNodeModifiedChanged(CNode& node) = 0;
		virtual void onNodeSkelParentChanged(CNode& node) = 0;

	protected:
		~IModificationCallback() = default;
	};

	// An order of the nodes: true when a goes before b.
	class ISort
	{
	public:
		virtual bool before(const CNode& lhs, const CNode& rhs) const = 0;

	protected:
		~ISort() = default;
	};

	CParticleWorkspace() = default;
	~CParticleWorkspace();
	CParticleWorkspace(const CParticleWorkspace&) = delete;
	CParticleWorkspace& operator=(const CParticleWorkspace&) = delete;

	void init(CModelInspector* ov, const std::string& filename, VX3D::CFontManager* fontManager,
	          VX3D::CFontGenerator* fontGenerator);
	const std::string& getFilename() const { return _Filename; }
	const std::string& getName() const { return _Name; }
	void setName(const std::string& name);
	// The .pws file's folder, with "/" separators and a final one; empty when it has none.
	std::string getPath() const;
	CModelInspector* getModelInspector() const { return _OV; }
	VX3D::CFontManager* getFontManager() const { return _FontManager; }
	VX3D::CFontGenerator* getFontGenerator() const { return _FontGenerator; }

	VXMISC::uint32 getNumNode() const { return VXMISC::uint32(_Nodes.size()); }
	CNode* getNode(VXMISC::uint32 index) const { return _Nodes[index]; }
	VXMISC::sint32 getIndexFromNode(CNode* node) const;
	// Null when a node with that file name (any case, any folder) is in the list.
	CNode* addNode(const std::string& filenameWithFullPath);
	void removeNode(VXMISC::uint32 index);
	void removeNode(CNode* node);
	bool containsFile(const std::string& filename) const;
	CNode* getNodeFromPS(VX3D::CParticleSystem* ps) const;

	bool isContentModified() const;
	bool isModified() const { return _Modified; }
	void setModified(bool modified);
	void nodeModified(CNode& node);
	void setModificationCallback(IModificationCallback* cb) { _ModificationCallback = cb; }
	IModificationCallback* getModificationCallback() const { return _ModificationCallback; }

	void sort(const ISort& predicate);
	// Sticks every node again to the bone its names record, among the viewer's instances.
	void restickAllObjects(CModelInspector* ov);

	// Through a temporary file: a failure throws, keeps the old file and the flag.
	void save();
	void load();
	void serial(VXMISC::IStream& f);

	// The workspace folder in the shell's form: backslashes, with a final one.
	std::string getWindowsPath() const;

private:
	std::vector<VXMISC::CSmartPtr<CNode>> _Nodes;
	std::string _Filename;
	CModelInspector* _OV = nullptr;
	bool _Modified = false;
	VX3D::CFontManager* _FontManager = nullptr;
	VX3D::CFontGenerator* _FontGenerator = nullptr;
	IModificationCallback* _ModificationCallback = nullptr;
	std::string _Name;
};

} // namespace VXMI

#endif

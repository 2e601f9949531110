/*
 * Forms the top of a tree of gain controllers addressed by colon-separated paths. A lookup walks
 * down from this node and creates what is missing on the way, while gain and source counts, having
 * no parent above, end here.
 */
#include "vyx/sound/group_controller_root.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VXSOUND
{

namespace
{
const char* const ReservedNames[] = {"sound", "gain", "pitch", "enable", "enabled"};
}

CGroupControllerRoot::CGroupControllerRoot() : CGroupController(nullptr) {}

CGroupControllerRoot::~CGroupControllerRoot() = default;

std::string CGroupControllerRoot::getPath()
{
	return "sound";
}

void CGroupControllerRoot::calculateFinalGain()
{
	m_FinalGain = m_Gain;
}

void CGroupControllerRoot::increaseSources()
{
	// The step from 0 to 1 sources refreshes the gain; a second source leaves it as it is.
	++m_NbSourcesInclChild;
	if (m_NbSourcesInclChild == 1)
		updateSourceGain();
}

void CGroupControllerRoot::decreaseSources()
{
	--m_NbSourcesInclChild;
}

CGroupController* CGroupControllerRoot::getGroupController(const std::string& path)
{
	std::string lower = path;
	for (char& c : lower)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	std::vector<std::string> pieces;
	VXMISC::splitStringNonEmpty(lower, ":", pieces);
	if (pieces.empty() || pieces[0] != "sound")
		vxerror("Root node for group controller must always be 'sound', invalid group '%s' requested", path.c_str());
	CGroupController* node = this;
	for (size_t i = 1; i < pieces.size(); ++i)
	{
		const std::string& piece = pieces[i];
		for (const char* reserved : ReservedNames)
			if (piece == reserved)
				vxerror("Attempt to use reserved node name '%s' in group controller path '%s'", piece.c_str(),
				        path.c_str());
		// A request for "Sound:Music:Game" is lowered, then finds or adds "music" under this node
		// and "game" under that, so asking again gives the same node.
		auto found = node->m_Children.find(piece);
		if (found == node->m_Children.end())
			found = node->m_Children.emplace(piece, new CGroupController(node)).first;
		node = found->second;
	}
	return node;
}

} // namespace VXSOUND

/*
 * Keeps a tree of sound groups in which a source's gain depends on its group and all groups above
 * it. Gain changes run from parent to children, since each final gain multiplies the parent's.
 * Each group counts the sources of its whole branch, so branches without sources are skipped.
 */
#include "vyx/sound/group_controller.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/sound/source_common.h"

namespace VXSOUND
{

CGroupController::CGroupController(CGroupController* parent) : m_Parent(parent) {}

CGroupController::~CGroupController()
{
	vxassert(m_Sources.empty());
	// Children are owned and go with their parent; sources must have been removed before.
	for (auto& child : m_Children)
		delete child.second;
	m_Children.clear();
	m_Parent = nullptr;
}

void CGroupController::setGain(float gain)
{
	// Not a number counts as 0.
	gain = !(gain > 0.f) ? 0.f : std::min(gain, 1.f);
	if (gain != m_Gain)
	{
		m_Gain = gain;
		updateSourceGain();
	}
}

std::string CGroupController::getPath()
{
	if (m_Parent)
		for (const auto& child : m_Parent->m_Children)
			if (child.second == this)
				return m_Parent->getPath() + ":" + child.first;
	vxerror("Group Controller not child of parent");
	return std::string();
}

void CGroupController::calculateFinalGain()
{
	m_FinalGain = m_Gain * (m_Parent ? m_Parent->m_FinalGain : 1.f);
}

void CGroupController::increaseSources()
{
	// Counts go up to the root before the check: if the parent was empty too, its own gain may be
	// stale, and a group higher up recomputes instead.
	++m_NbSourcesInclChild;
	m_Parent->increaseSources();
	// The top of a branch that just received its first source recomputes the branch.
	if (m_NbSourcesInclChild == 1 && m_Parent->m_NbSourcesInclChild > 1)
		updateSourceGain();
}

void CGroupController::decreaseSources()
{
	--m_NbSourcesInclChild;
	m_Parent->decreaseSources();
}

void CGroupController::addSource(CSourceCommon* source)
{
	// Inserted first, so that a recomputation started by increaseSources reaches this source.
	m_Sources.insert(source);
	increaseSources();
}

void CGroupController::removeSource(CSourceCommon* source)
{
	decreaseSources();
	m_Sources.erase(source);
}

void CGroupController::updateSourceGain()
{
	if (m_NbSourcesInclChild == 0)
		return;
	calculateFinalGain();
	for (CSourceCommon* source : m_Sources)
		source->updateFinalGain();
	for (auto& child : m_Children)
		child.second->updateSourceGain();
}

} // namespace VXSOUND

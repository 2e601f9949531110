// The sound-animation editor's timeline over a shape entry playing animations of given lengths.
#ifndef VX_MI_SOUND_TIMELINE_H
#define VX_MI_SOUND_TIMELINE_H

#include <initializer_list>
#include <string>

#include "viewer_files.h"
#include "viewer_fixture.h"

namespace VXMITEST
{

// A shape entry of the opened viewer playing animations of those lengths, named a, b, c..., shown
// in the sound-animation window.
inline VXMI::CSoundAnimView& soundTimeline(VXMI::CModelInspector& viewer, std::initializer_list<float> lengths)
{
	viewer.addMesh(new VX3D::CMesh, "m.shape", -1, nullptr, true);
	VXMI::CInstanceEntry& e = *viewer.getInstance(0);
	char name = 'a';
	for (float length : lengths)
	{
		const std::string n(1, name++);
		e.AnimationSet.addAnimation(n.c_str(), movingAnimation(length));
		e.Saved.PlayList.push_back(n);
	}
	e.AnimationSet.build();
	viewer.setSelectedInstance(0);
	viewer._SoundAnimDlg->ShowWindow(SW_SHOW);
	VXMI::CSoundAnimView& view = viewer._SoundAnimDlg->View;
	view.refresh();
	return view;
}

} // namespace VXMITEST

#endif

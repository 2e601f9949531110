/*
 * Stores the timed sound markers of one animation, reads and writes them as XML, and fires those
 * whose time falls within a playback step. Playback and saving follow a list of raw pointers,
 * while a second list owns the markers, so one that is removed stays alive as long as the
 * animation. Loading and saving use the stored file name, which must be set beforehand. Edits mark
 * the animation dirty, and a load or save that completes clears the mark.
 */
#include "vyx/sound/sound_animation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_anim_marker.h"

using namespace VXMISC;

namespace VXSOUND
{

CSoundAnimation::~CSoundAnimation() = default;

void CSoundAnimation::addMarker(CSoundAnimMarker* marker)
{
	if (!marker)
		return;
	_Dirty = true;
	_Markers.push_back(marker);
	// The animation takes ownership here. A marker that was removed and is added again is still
	// owned, and a second owner would delete it twice.
	if (std::none_of(_Owned.begin(), _Owned.end(), [marker](const auto& m) { return m.get() == marker; }))
		_Owned.emplace_back(marker);
	markersChanged();
}

void CSoundAnimation::removeMarker(CSoundAnimMarker* marker)
{
	if (!marker)
		return;
	_Dirty = true;
	// Only the list used for playing and saving loses the marker. It stays in _Owned, so the
	// caller's pointer remains valid and can be added again.
	auto it = std::find(_Markers.begin(), _Markers.end(), marker);
	if (it != _Markers.end())
		_Markers.erase(it);
}

void CSoundAnimation::load()
{
	CIFile file;
	if (!file.open(_Filename))
		throw Exception("Can't open the file for reading");
	CIXml input(true);
	if (input.init(file))
	{
		xmlNodePtr root = input.getRootNode();
		for (xmlNodePtr m = root ? CIXml::getFirstChildNode(root, "MARKER") : nullptr; m;
		     m = CIXml::getNextChildNode(m, "MARKER"))
		{
			std::string time;
			if (!CIXml::getPropertyText(time, m, "time"))
				throw Exception("Invalid sound animation marker");
			// Held by a unique_ptr until addMarker takes it, so a SOUND without a name, which
			// throws below, does not leak the marker.
			auto marker = std::make_unique<CSoundAnimMarker>();
			// Whatever the locale; a text that is no number gives 0.
			marker->setTime(scanFloat(time.c_str()));
			for (xmlNodePtr s = CIXml::getFirstChildNode(m, "SOUND"); s; s = CIXml::getNextChildNode(s, "SOUND"))
			{
				std::string name;
				if (!CIXml::getPropertyText(name, s, "name"))
					throw Exception("Invalid sound animation marker");
				marker->addSound(CSheetId(name, "sound"));
			}
			addMarker(marker.release());
		}
	}
	file.close();
	// Has to follow the loop, since addMarker sets the flag for each marker read.
	_Dirty = false;
}

void CSoundAnimation::save()
{
	// Written beside the old file, which it replaces only once complete.
	COFile file;
	if (!file.open(_Filename, false, false, true))
	{
		// Saved at once, because building the message could change errno.
		const int why = errno;
		throw EFile(_Filename, "Can't open the file " + _Filename + " for writing" +
		                           (why ? std::string(": ") + std::strerror(why) : std::string()));
	}
	{
		// The inner block destroys the XML writer before the file is closed, as the writer holds a
		// pointer to that file.
		COXml output;
		if (output.init(&file, "1.0"))
		{
			xmlDocPtr doc = output.getXmlDocument();
			xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("SOUNDANIMATION"), nullptr);
			xmlDocSetRootElement(doc, root);
			for (CSoundAnimMarker* marker : _Markers)
			{
				xmlNodePtr m = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("MARKER"), nullptr);
				// Fixed notation with six decimals: 1.5 is written as 1.500000.
				const std::string time = formatFixed(marker->getTime(), 6);
				xmlSetProp(m, reinterpret_cast<const xmlChar*>("time"), reinterpret_cast<const xmlChar*>(time.c_str()));
				std::vector<CSheetId> sounds;
				marker->getSounds(sounds);
				for (const CSheetId& id : sounds)
				{
					xmlNodePtr s = xmlNewChild(m, nullptr, reinterpret_cast<const xmlChar*>("SOUND"), nullptr);
					const std::string name = id.toString();
					xmlSetProp(s, reinterpret_cast<const xmlChar*>("name"),
					           reinterpret_cast<const xmlChar*>(name.c_str()));
				}
			}
			output.flush();
		}
	}
	file.close();
	// Reached only if nothing above threw, so a failed save leaves the animation marked as
	// changed.
	_Dirty = false;
}

void CSoundAnimation::play(UAudioMixer* mixer, float lastTime, float curTime, VX3D::CCluster* cluster,
                           CSoundContext& context)
{
	for (CSoundAnimMarker* marker : _Markers)
	{
		vxassert(marker);
		if (!marker)
			continue;
		const float t = marker->getTime();
		// The start is included and the end is not, so adjoining steps fire a marker once: one at
		// 1.5 is passed over by the step from 1.0 to 1.5 and played by the step from 1.5 to 2.0.
		if (lastTime <= t && t < curTime)
			marker->play(mixer, cluster, context);
	}
}

} // namespace VXSOUND

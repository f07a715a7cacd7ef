-- Plays an Ardour session headless with the host probe on a track and moves the transport the way a
-- user does: start from a stop at 0, stop, start at 10.8 s, stop, start at 0 again, locate while rolling.
-- Run by tools/probe/ardour_transport.sh, which says where the probe wrote what it saw.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local rate = 48000
local session = create_session (os.getenv ("PROBE_SESSION_DIR"), "probe", rate)
assert (session, "no session")

local track = Session:new_audio_track (1, 2, nil, 1, "Vocal", -1, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vesperine Host Probe", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the probe is not in Ardour's plug-in cache")
track:add_processor_by_index (plugin, 0, nil, true)
-- A second probe reports latency (see HostProbe.cpp): on the master bus (PROBE_LATENT_ON=master) the
-- track plays ahead of its output, as it does with a sound card's output latency; on another track
-- (PROBE_LATENT_ON=track) Ardour pre-rolls the session for that track while this one waits.
local latent = ARDOUR.LuaAPI.new_plugin (Session, "Vesperine Host Probe", ARDOUR.PluginType.VST3, "")
if os.getenv ("PROBE_LATENT_ON") == "track" then
	local other = Session:new_audio_track (1, 2, nil, 1, "Other", -1, ARDOUR.TrackMode.Normal, true):front ()
	other:add_processor_by_index (latent, 0, nil, true)
else
	Session:master_out ():add_processor_by_index (latent, 0, nil, true)
end

local function wait (ms) ARDOUR.LuaAPI.usleep (ms * 1000) end
local function locate (seconds)
	Session:request_locate (math.floor (seconds * rate), false, ARDOUR.LocateTransportDisposition.MustStop,
		ARDOUR.TransportRequestSource.TRS_UI)
	wait (400)
end
local function roll (ms)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait (ms)
end
local function stop ()
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait (400)
end

wait (500)
locate (0); roll (1200); stop ()
locate (10.8); roll (1200); stop ()
locate (0); roll (800)
Session:request_locate (math.floor (5.0 * rate), false, ARDOUR.LocateTransportDisposition.RollIfAppropriate,
	ARDOUR.TransportRequestSource.TRS_UI)
wait (800); stop ()
close_session ()

"""What the island sounds like: the open chime and the dial's clicks."""

import os
import shutil
import time

from helpers.screen import FRAME_BOUND, PICTURES, Shot, open_corner_dial, picture, size_of, start_island, stop_island, xdotool
from helpers.session import check, poll, write_config
from helpers.sound import SoundServer, click_onsets, heard, loud_span, stop_recorder


def open_by_click_and_record(s, sound, name, settings):
    """Starts the island with these settings, clicks it open while the
    sink's monitor records, and returns what was heard."""
    os.makedirs(os.path.join(s.roaming, "Velka"), exist_ok=True)
    with open(os.path.join(s.roaming, "Velka", "config.json"), "w") as f:
        f.write(settings)
    xdotool("mousemove", 960, 700)  # nowhere near the sliver: no hover opening
    proc, _ = start_island(s)
    wav = os.path.join(s.root, name + ".wav")
    recorder = sound.record(wav)
    try:
        xdotool("mousemove", 960, 3, "click", 1)
        opened, took = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
        check(opened is not None, "a click on the sliver opens Home (%.1f s)" % took)
        time.sleep(2)
        Shot(picture(name))
    finally:
        stop_recorder(recorder)
    stop_island(s, proc)
    if PICTURES:
        shutil.copy(wav, PICTURES)
    return heard(wav)


# How many times at most the open chime is recorded, one after another, while
# each recording runs dry within the first 13 ms of the sound.
OPEN_SOUND_RECORDINGS = 4


def case_screen_open_sound(s):
    sound = SoundServer(s.root)
    try:
        # A reference level as the sink's own (0 dB): sounds play at the
        # volumes chosen, and start-up does not read the level. A busy
        # machine can starve the program's output within the first note:
        # what came whole before that is too short to tell its pitch, and
        # the chime is recorded again.
        for attempt in range(1, OPEN_SOUND_RECORDINGS + 1):
            chime = open_by_click_and_record(s, sound, "open-sound" + ("-%d" % attempt if attempt > 1 else ""),
                                             '{"sound_reference_db": 0}\n')
            print("figure: open sound peak %.3f, %.3f s sounding in %.1f s recorded, %d gaps, whole for %.1f ms, "
                  "%s Hz early, %.0f Hz at 80 ms" % (chime.peak, chime.sounding, chime.recorded, chime.gaps,
                                                     chime.whole * 1000, "%.0f" % chime.early if chime.early else "no",
                                                     chime.late))
            if chime.early is not None or chime.peak == 0.0:
                break
        # The open chime: 440 Hz gliding to 660, then a second note 42 ms in,
        # 660 gliding to 880, each fading: above 0.001 for about 0.31 s.
        check(0.08 < chime.peak < 0.25, "the open chime was heard at its level: peak %.3f" % chime.peak)
        check(0.26 < chime.sounding < 0.37, "for as long as it rings: %.3f s" % chime.sounding)
        check(chime.early is not None, "its first note came whole for long enough to be measured in one of %d "
              "recordings: the last ran dry %.1f ms into it" % (attempt, chime.whole * 1000))
        check(440 < chime.early < 660, "its first note glides up from 440 Hz: %.0f Hz early on" % chime.early)
        check(abs(chime.late - 880) < 25, "its second note stands at 880 Hz: %.0f Hz" % chime.late)

        # With card sounds off the same click is silent.
        silent = open_by_click_and_record(s, sound, "open-silent", '{"sound_reference_db": 0, "card_sounds": false}\n')
        check(silent.recorded > 1, "the recording spans the click: %.1f s" % silent.recorded)
        check(silent.peak == 0.0, "with card sounds off nothing is heard: peak %.4f" % silent.peak)
    finally:
        sound.close()
    check(sound.proc.poll() is not None, "the sound server has ended")


def case_screen_dial_spin(s):
    """The wheel over the open corner dial: one notch turns it a step with
    one click and opens the panel under it; ten quick notches coast on with
    a train of clicks."""
    sound = SoundServer(s.root)
    try:
        # Card sounds off: what is heard is the dial alone.
        write_config(s, {"dock": {"corner": "top-left"}, "sound_reference_db": 0, "card_sounds": False})
        xdotool("mousemove", 900, 700)
        proc = s.start_program()
        check(s.wait_window(), "the program shows its island window")
        disc, took = poll(lambda: Shot().box(0, 40, 80, 80), FRAME_BOUND)
        check(disc is not None, "the collapsed island is a disc in the corner (%.1f s)" % took)
        open_corner_dial()
        time.sleep(1.5)
        home = Shot(picture("dial-home")).box(90, 0, Shot.W, 480)
        xdotool("mousemove", 82, 82)  # over the dial's centre
        time.sleep(0.3)

        def notches(name, count):
            wav = os.path.join(s.root, name + ".wav")
            recorder = sound.record(wav)
            try:
                xdotool("click", "--repeat", count, "--delay", 25, 5)  # toward the user
                time.sleep(2)
            finally:
                stop_recorder(recorder)
            if PICTURES:
                shutil.copy(wav, PICTURES)
            return heard(wav).peak, loud_span(wav), click_onsets(wav)
        peak, one, one_onsets = notches("dial-one-notch", 1)
        print("figure: one notch heard over %.3f s at peak %.3f, %d onsets" % (one, peak, one_onsets))
        check(peak > 0.01, "one notch over the dial clicks: peak %.3f" % peak)
        check(one < 0.2, "once: heard over %.3f s" % one)
        turned, took = poll(lambda: (lambda b: b if b and b != home else None)(Shot().box(90, 0, Shot.W, 480)), 10)
        check(turned is not None, "the dial stopped a step on and the panel under it opened: %s, was %s" % (turned, home))
        Shot(picture("dial-one-step"))
        peak, train, train_onsets = notches("dial-ten-notches", 10)
        print("figure: ten notches heard over %.3f s at peak %.3f, %d onsets" % (train, peak, train_onsets))
        # Counted, not timed: under Wine a busy interface thread can take the
        # ten notches in one go, and the dial then coasts through its clicks
        # in a shorter, faster train than notches taken one by one.
        check(train > one + 0.02 and train_onsets > one_onsets,
              "ten quick notches sound a train of clicks as the dial coasts: %d onsets over %.3f s against %d over %.3f s"
              % (train_onsets, train, one_onsets, one))
        Shot(picture("dial-coasted"))
        stop_island(s, proc)
    finally:
        sound.close()

#!/usr/bin/env python3
"""Checks the model against an independent reference over random profiles.

The reference below is written from the estimate's rules alone: Python floats
are IEEE doubles, struct round-trips give the 32-bit roundings, and the number
pattern is done on decimal digit strings with the decimal module. Any
disagreement in the displayed text, the gauge, the limit or the description is
a fault.
"""
import random
import struct
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_UP


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


LIMIT = f32(0.08)
DOSE = f32(0.0514)
MULT = f32(1.0)
ELIM = f32(0.017)

BANDS = [
    ("0.50", "Death."),
    ("0.40", "Coma, possible death due to respiratory arrest."),
    ("0.35", "Level of surgical anesthesia."),
    ("0.30", "Stupor or loss of consciousness."),
    ("0.25", "Needs assistance in walking, mental confusion, nausea, vomiting. DO NOT DRIVE."),
    ("0.18", "Sloppy drunk, nausea, anxiety, restlessness. DO NOT DRIVE."),
    ("0.14", "Gross motor impairment, blurred vision, loss of balance. DO NOT DRIVE."),
    ("0.11", "Euphoria, significant impairment of balance, judgement, speech. DO NOT DRIVE."),
    ("0.08", "Over legal limit. DO NOT DRIVE."),
    ("0.07", "Euphoria, slightly impaired: reaction time, balance, speech, senses, judgement, memory."),
    ("0.05", "Mild euphoria, feel warm, relaxed, less inhibited, talk & laugh loud, flippant remarks."),
    ("0.02", "Slight euphoria, less shy, coordination OK, mildly relaxed, maybe a little lightheaded."),
]


def widmark(male, age, h_in, w_lb):
    h = f32(h_in * 0.0254)
    w = f32(w_lb / 2.20462262)
    if male:
        tbw = f32(2.447 - 0.09516 * age + 10.74 * h + 0.3362 * w)
    else:
        tbw = f32(10.69 * h - 2.097 + 0.2466 * w)
    return f32(tbw / (0.8 * w))


def text3(value, sep):
    digits = Decimal('%.17e' % value)  # 18 significant digits, nearest
    text = str(digits.quantize(Decimal('0.001'), rounding=ROUND_HALF_UP))
    return text.replace('.', sep)


def reference(p, sep):
    male, pounds, weight, drinks, hours, inches, height, age, ounces, percent = p
    h_in = float(height) if inches else height / 2.54
    w_lb = float(weight) if pounds else weight * 2.20462262
    r = widmark(male, f32(float(age)), f32(h_in), f32(w_lb))
    per_drink = ounces * percent / 100
    raw = drinks * per_drink * DOSE * MULT * 100 / (w_lb * r) - hours * ELIM
    est = 0.0 if raw < 0 else (0.5 if raw > 0.5 else raw)
    text = text3(est, sep)
    shown_dec = Decimal(text.replace(sep, '.'))
    shown = float(shown_dec)
    over = shown >= LIMIT
    meter = round(est / 0.2 * 100)  # Python rounds ties to even
    desc = "No noticeable effect."
    for bound, sentence in BANDS:
        if shown_dec >= Decimal(bound):
            desc = sentence
            break
    return f"{text}\t{meter}\t{1 if over else 0}\t{desc}"


def random_profile(rng):
    typed = rng.random() < 0.5
    if typed:
        ounces = f32(rng.choice([rng.randint(0, 999) / 10, rng.uniform(0, 99.9)]))
        percent = f32(rng.choice([rng.randint(10, 1000) / 10, rng.uniform(1, 100)]))
    else:
        ounces, percent = rng.choice([(12.0, 5.0), (12.0, 4.2), (1.0, 40.0), (1.5, 40.0),
                                      (1.0, 50.0), (1.5, 50.0), (5.0, 11.0)])
        ounces, percent = f32(ounces), f32(percent)
    return (rng.random() < 0.5, rng.random() < 0.5, rng.randint(1, 999), rng.randint(0, 99),
            rng.randint(1, 24), rng.random() < 0.5, rng.randint(24, 250), rng.randint(1, 120),
            ounces, percent)


def near_limit_profile(rng):
    # Concentrate on the region where ties and the limit matter.
    p = list(random_profile(rng))
    p[2] = rng.randint(80, 400)
    p[3] = rng.randint(1, 15)
    p[4] = rng.randint(1, 6)
    return tuple(p)


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    rng = random.Random(20031201)
    cases = []
    for i in range(count):
        p = random_profile(rng) if i % 2 else near_limit_profile(rng)
        cases.append((p, rng.choice(['.', ','])))
    lines = []
    for p, sep in cases:
        male, pounds, weight, drinks, hours, inches, height, age, ounces, percent = p
        lines.append(f"{int(male)} {int(pounds)} {weight} {drinks} {hours} {int(inches)} {height} {age} "
                     f"{bits(ounces):x} {bits(percent):x} {sep}")
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    got = out.stdout.splitlines()
    if len(got) != len(cases):
        print(f"probe answered {len(got)} lines for {len(cases)} profiles")
        return 1
    bad = 0
    for (p, sep), line, g in zip(cases, lines, got):
        want = reference(p, sep)
        if g != want:
            bad += 1
            if bad <= 10:
                print(f"MISMATCH for {line}\n  model:     {g}\n  reference: {want}")
    print(f"{len(cases) - bad} of {len(cases)} random profiles agree")
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())

// Report control table of the claim report (.rpt.html) and the error report
// (.err.html) of an 837 professional run. Segment ids are those of
// SegmentID.ctl.
//
// RPT_CTL rows: triggers | format | fields
//   triggers: segment id ~ mode pairs. Modes: X every time, 1 once until the
//             item's reset segment, B and S before capture, H once per run
//             into both reports.
//   format:   kept as written. Directives: %s, %D date, %$ amount, %Z the
//             report name, %X second word, %Y after the second blank, %L bill
//             line number, %V(group,code) code description; flags and width
//             as in %-10s.
//   fields:   segment id ~ element ~ component ~ occurrence (0 any), one per
//             directive in order.
// Only RPT_CTL keeps its case; the other sections are read upper-cased.

<START_RPT_PAGE_CTL>
<BODY STYLE="FONT-FAMILY: MONOSPACE">
</BODY>
<END_RPT_PAGE_CTL>

<START_RPT_HEADER>
 - CLAIM REPORT
<END_RPT_HEADER>

<START_ERR_HEADER>
 - ERROR REPORT
<END_ERR_HEADER>

// trigger id : reset id (default 28, IEA)
<START_RPT_TRIG_RESET>
9:70
<END_RPT_TRIG_RESET>

<START_RPT_CTL>
71~H|<H2>%Z%s</H2>|71~1~0~0|0~0~0~0
71~H|<P>Transmission %s from %s to %s, created %D</P>|29~13~0~0|29~6~0~0|29~8~0~0|29~9~0~0
5~X|<HR><B>Bill %s</B> of %D</br>|5~3~0~0|5~4~0~0
3~X|Billing provider: %s (NPI %s)</br>|3~3~0~0|3~9~0~0
9~1|Coverage: %V(SBR,*)</br>|9~1~0~0
10~X|Subscriber: %s, %s  ID %s</br>|10~3~0~0|10~4~0~0|10~9~0~0
12~X|Payer: %s</br>|12~3~0~0
19~X|<B>Claim %s</B>  charge %$  at %V(POS,*)  (%V(FREQ,*))</br>|19~1~0~0|19~2~0~0|19~5~1~0|19~5~3~0
22~X|Diagnosis %s</br>|22~1~2~0
13~X|&nbsp;&nbsp;Line %-3s %-8s %$ x %s on %D</br>|23~1~0~0|24~1~2~0|24~2~0~0|24~4~0~0|13~3~0~0
<END_RPT_CTL>

--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Author........... : Vantile demo
--  Description...... : Counts frames and quits after a few.
--------------------------------------------------------------------------------

function DemoMain.onEnterFrame ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    if ( this.nFrames ( ) >= this.nQuitAfter ( ) )
    then
        log.message ( "Demo: frame ", this.nFrames ( ), ", quitting" )
        application.quit ( )
    end
end
